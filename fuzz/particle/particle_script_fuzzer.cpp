// Compiles any text as a particle script, then runs a compiled effect for a few frames. Nothing
// may crash, hang, leak or read out of bounds; a failed compile leaves the emitter empty with
// the failure text first.
#include "CParticleEmitter.h"
#include "CParticleEventSequence.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 64 * 1024)
        return 0;
    // As the file reader takes it: bytes as ANSI characters.
    std::wstring text;
    text.reserve(size);
    for (size_t i = 0; i < size; ++i)
        text.push_back(static_cast<wchar_t>(data[i]));
    CParticleEmitter emitter(L"style");
    if (!emitter.Compile(text)) {
        if (!emitter.Sequences.empty() ||
            emitter.ErrorText.compare(0, std::wcslen(kParticleCompileFailure), kParticleCompileFailure) != 0)
            std::abort();
        return 0;
    }
    // Pools as the device objects would make them, for counts a frame loop can afford.
    for (CParticleEventSequence *sequence : emitter.Sequences)
        if (sequence->NumParticles > 0 && sequence->NumParticles <= 4096)
            sequence->Pool = new CRecyclingArrayDyn<CParticle>(sequence->NumParticles);
    emitter.Start();
    for (int frame = 0; frame < 8; ++frame)
        emitter.Update(0.25f);
    emitter.StopAndKill();
    return 0;
}
