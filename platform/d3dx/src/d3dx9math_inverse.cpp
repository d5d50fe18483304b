// The determinant and inverse of matrices, by cofactor expansion: of one matrix, and of many at
// once with one matrix a lane of the processor's vectors where it has them.
#include "d3dx/d3dx9math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <xmmintrin.h>
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The cofactor expansion of the row-major matrix `a` on values of type V (floats, or vectors
// holding one element of several matrices, one matrix a lane): `c` receives the adjugate (row-
// major), so that the inverse is c / det, and `det` the determinant.
template <class V> __attribute__((always_inline)) inline void CofactorExpansion(const V *a, V *c, V &det) {
    c[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    c[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    c[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    c[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    c[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    c[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    c[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    c[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    c[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    c[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    c[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    c[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    c[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    c[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    c[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    c[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    det = a[0] * c[0] + a[1] * c[4] + a[2] * c[8] + a[3] * c[12];
}

} // namespace

#if defined(__SSE2__)
// The adjugate of `mat` in `c` and its determinant, four cofactors at a time: each cofactor the
// same six products as CofactorExpansion, taken in the same order, so that every value is
// the same to the bit. Cofactors c[4g] to c[4g + 3] are products of the three columns other than
// column g, each a column's elements picked in one of three lane orders.
static float Adjugate(const D3DXMATRIX &mat, float c[16]) {
    const float *a = &mat._11;
    __m128 col[4] = {_mm_loadu_ps(a), _mm_loadu_ps(a + 4), _mm_loadu_ps(a + 8), _mm_loadu_ps(a + 12)};
    _MM_TRANSPOSE4_PS(col[0], col[1], col[2], col[3]); // col[j] holds a[j], a[4 + j], a[8 + j], a[12 + j]
    const __m128 even = _mm_castsi128_ps(_mm_setr_epi32(0, INT32_MIN, 0, INT32_MIN)); // + - + -
    const __m128 odd = _mm_castsi128_ps(_mm_setr_epi32(INT32_MIN, 0, INT32_MIN, 0));  // - + - +
    for (int g = 0; g < 4; ++g) {
        const __m128 u = col[g == 0 ? 1 : 0], v = col[g <= 1 ? 2 : 1], w = col[g == 3 ? 2 : 3];
        // Lanes 1 0 0 0, 2 2 1 1 and 3 3 3 2 of a column.
        auto p = [](__m128 x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 0, 0, 1)); };
        auto q = [](__m128 x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 2, 2)); };
        auto r = [](__m128 x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 3, 3)); };
        const __m128 uP = p(u), uQ = q(u), uR = r(u), vP = p(v), vQ = q(v), vR = r(v), wP = p(w), wQ = q(w),
                     wR = r(w);
        const __m128 s = (g & 1) ? odd : even, n = (g & 1) ? even : odd;
        __m128 x = _mm_xor_ps(_mm_mul_ps(_mm_mul_ps(uP, vQ), wR), s);
        x = _mm_add_ps(x, _mm_xor_ps(_mm_mul_ps(_mm_mul_ps(uP, wQ), vR), n));
        x = _mm_add_ps(x, _mm_xor_ps(_mm_mul_ps(_mm_mul_ps(uQ, vP), wR), n));
        x = _mm_add_ps(x, _mm_xor_ps(_mm_mul_ps(_mm_mul_ps(uQ, wP), vR), s));
        x = _mm_add_ps(x, _mm_xor_ps(_mm_mul_ps(_mm_mul_ps(uR, vP), wQ), s));
        x = _mm_add_ps(x, _mm_xor_ps(_mm_mul_ps(_mm_mul_ps(uR, wP), vQ), n));
        _mm_storeu_ps(c + 4 * g, x);
    }
    return a[0] * c[0] + a[1] * c[4] + a[2] * c[8] + a[3] * c[12];
}
#else
static float Adjugate(const D3DXMATRIX &mat, float c[16]) {
    float det;
    CofactorExpansion(&mat._11, c, det);
    return det;
}
#endif

#if defined(__SSE2__)
namespace {

// One element of four (eight) matrices, one matrix a lane; the expansion's operations on them
// are the scalar ones on every lane.
typedef float FourFloats __attribute__((vector_size(16)));
#if defined(__x86_64__)
typedef float EightFloats __attribute__((vector_size(32)));
#endif

// The lanes of `det` (four determinants) whose matrix has an inverse, as bits: the scalar
// inverse's test, a determinant that is neither zero, an infinity nor a NaN.
int Invertible(__m128 det) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), det);
    return _mm_movemask_ps(
        _mm_and_ps(_mm_cmpneq_ps(det, _mm_setzero_ps()), _mm_cmplt_ps(magnitude, _mm_set1_ps(INFINITY))));
}

// Row r of the `count` (1 to 4) matrices at `in`, transposed: element (r, k) of each in lane
// j of `element[k]`; the identity's row for the lanes past `count`.
void LoadRows(const D3DXMATRIX *const *in, size_t count, int r, __m128 element[4]) {
    static const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (size_t j = 0; j < 4; ++j)
        element[j] = _mm_loadu_ps(j < count ? &in[j]->m[r][0] : identity[r]);
    _MM_TRANSPOSE4_PS(element[0], element[1], element[2], element[3]);
}

// The inverse of that transposing: row r of each matrix with an inverse (bit j of `invertible`).
void StoreRows(D3DXMATRIX *const *out, size_t count, int invertible, int r, __m128 element[4]) {
    _MM_TRANSPOSE4_PS(element[0], element[1], element[2], element[3]);
    for (size_t j = 0; j < count; ++j)
        if (invertible >> j & 1)
            _mm_storeu_ps(&out[j]->m[r][0], element[j]);
}

// D3DXMatrixInverse of `count` (1 to 4) matrices, one a lane.
void InverseFour(D3DXMATRIX *const *out, const D3DXMATRIX *const *in, size_t count) {
    FourFloats a[16], c[16];
    for (int r = 0; r < 4; ++r) {
        __m128 element[4];
        LoadRows(in, count, r, element);
        for (int k = 0; k < 4; ++k)
            a[4 * r + k] = element[k];
    }
    FourFloats det;
    CofactorExpansion(a, c, det);
    const int invertible = Invertible(det);
    const FourFloats inv = _mm_div_ps(_mm_set1_ps(1.0f), det);
    for (int r = 0; r < 4; ++r) {
        __m128 element[4];
        for (int k = 0; k < 4; ++k)
            element[k] = c[4 * r + k] * inv;
        StoreRows(out, count, invertible, r, element);
    }
}

#if defined(__x86_64__)
// The same for eight matrices, one a lane of 256-bit vectors, where the processor has them.
__attribute__((target("avx"))) void InverseEight(D3DXMATRIX *const *out, const D3DXMATRIX *const *in) {
    EightFloats a[16], c[16];
    for (int r = 0; r < 4; ++r) {
        __m128 low[4], high[4];
        LoadRows(in, 4, r, low);
        LoadRows(in + 4, 4, r, high);
        for (int k = 0; k < 4; ++k)
            a[4 * r + k] = _mm256_set_m128(high[k], low[k]);
    }
    EightFloats det;
    CofactorExpansion(a, c, det);
    const int invertible = Invertible(_mm256_castps256_ps128(det)) | Invertible(_mm256_extractf128_ps(det, 1))
                                                                         << 4;
    const EightFloats inv = _mm256_div_ps(_mm256_set1_ps(1.0f), det);
    for (int r = 0; r < 4; ++r) {
        __m128 low[4], high[4];
        for (int k = 0; k < 4; ++k) {
            const __m256 e = c[4 * r + k] * inv;
            low[k] = _mm256_castps256_ps128(e);
            high[k] = _mm256_extractf128_ps(e, 1);
        }
        StoreRows(out, 4, invertible, r, low);
        StoreRows(out + 4, 4, invertible >> 4, r, high);
    }
}
#endif

} // namespace
#endif

void D3DXMatrixInverseMany(D3DXMATRIX *const *out, const D3DXMATRIX *const *in, size_t count) {
#if defined(__SSE2__)
    size_t i = 0;
#if defined(__x86_64__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        for (; i + 8 <= count; i += 8)
            InverseEight(out + i, in + i);
#endif
    for (; i < count; i += 4)
        InverseFour(out + i, in + i, std::min<size_t>(4, count - i));
#else
    for (size_t i = 0; i < count; ++i)
        D3DXMatrixInverse(out[i], nullptr, in[i]);
#endif
}

float D3DXMatrixDeterminant(const D3DXMATRIX *m) {
    float c[16];
    return Adjugate(*m, c);
}

D3DXMATRIX *D3DXMatrixInverse(D3DXMATRIX *o, float *pDeterminant, const D3DXMATRIX *m) {
    float c[16];
    float det = Adjugate(*m, c);
    if (pDeterminant)
        *pDeterminant = det;
    if (det == 0.0f || !std::isfinite(det))
        return nullptr;
    float inv = 1.0f / det;
    for (int i = 0; i < 16; ++i)
        (&o->_11)[i] = c[i] * inv;
    return o;
}
