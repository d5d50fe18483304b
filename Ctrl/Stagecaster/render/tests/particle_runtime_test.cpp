// The particle runtime: random ranges, the particle's ageing, emission with its carry and loop
// limit, the timed and fading events, the pool, and drawing on a headless device.
#include "CParticleEmitter.h"
#include "CParticleEvent.h"
#include "CParticleEventSequence.h"
#include "CRecyclingArrayDyn.h"
#include "CSR_CharacterRender.h"
#include "TransformKey.h"
#include "base/crt.h"
#include "base/strings.h"
#include "d3dx/d3dx9.h"
#include "d3d9_testing/device_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// A compiled emitter whose sequences have pools (as device objects would give them).
struct Compiled {
    // Compiles the body as the only sequence of a one-system text. Only compilation is needed from
    // the emitter, because the pool is made by hand from NumParticles and so no device is
    // involved. When compilation fails, ok stays false and no pool is made, so a test has to
    // assert ok before it goes on to Sequence() or Live().
    explicit Compiled(const std::wstring &body) : emitter(L"style") {
        ok = emitter.Compile(L"ParticleSystem \"p\" 1 { EventSequence \"s\" { " + body + L" } }");
        if (ok)
            for (CParticleEventSequence *s : emitter.Sequences)
                s->Pool = new CRecyclingArrayDyn<CParticle>(s->NumParticles);
    }
    // Needs a successful compile, since it takes the first sequence unchecked.
    CParticleEventSequence &Sequence() { return *emitter.Sequences[0]; }
    // The live particles, in pool order.
    std::vector<CParticle *> Live() {
        std::vector<CParticle *> out;
        auto *pool = Sequence().Pool;
        // Slots are visited by index, so a particle born late into a freed low slot comes before
        // older ones. The pointers lead into the pool's own slots, so what a test writes through
        // them changes the particle itself.
        for (int i = 0; i < pool->Capacity; ++i)
            if (pool->IsAlive(i))
                out.push_back(&pool->Get(i));
        return out;
    }
    CParticleEmitter emitter;
    bool ok = false;
};

// The second bound gives only a distance: RandomInRange(5, 1) draws from 5 up to 5 + |1 - 5| = 9,
// not from 1 to 5. Equal bounds have to give the value back exactly, so that case is compared
// without a tolerance.
TEST(ParticleRandom, StaysWithinTheRangeWhicheverWayItIsWritten) {
    EXPECT_EQ(RandomInRange(2.0f, 2.0f), 2.0f);
    sc::srand(7);
    // Both start outside the range on the wrong side, so the first draw replaces them.
    float low = 100, high = -100;
    for (int i = 0; i < 20000; ++i) {
        const float v = RandomInRange(5.0f, 1.0f);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_GE(low, 5.0f);
    EXPECT_LE(high, 9.0f);
    EXPECT_GT(high, 8.9f); // the draws really reach towards a + |b - a|
    EXPECT_LT(low, 5.1f);
}

// Rounding goes to the nearest byte: 0.5 * 255 = 127.5 gives 128 and 0.25 * 255 = 63.75 gives 64,
// where cutting off would give 127 and 63. The packed colour is laid out as alpha, red, green,
// blue: alpha 1 is FF, red 1.5 clamps to FF, green -0.2 clamps to 00 and blue 0.5 is 80.
TEST(ParticleColour, ChannelsClampAndRound) {
    const struct {
        float in;
        uint32_t out;
    } cases[] = {{1.5f, 255}, {1.0f, 255}, {-0.2f, 0}, {0.0f, 0}, {0.5f, 128}, {0.25f, 64}};
    for (const auto &c : cases)
        EXPECT_EQ(ParticleChannelByte(c.in), c.out) << c.in;
    EXPECT_EQ(PackParticleColour(ParticleColour{1.5f, -0.2f, 0.5f, 1.0f}), 0xFFFF0080u);
}

// The first half second moves x to 0.5 and grows Size from its default 1 to 1 + 2 * 0.5 = 2. In
// the second one Age is advanced to 1.0 first and found to have reached Lifetime, so Update
// returns false before any step is applied: Age changes, while Position and Size do not.
TEST(ParticleUpdate, ADyingParticleIsNotMoved) {
    CParticle p;
    p.Lifetime = 1.0f;
    p.Velocity = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    p.SizeStep = 2.0f;
    EXPECT_TRUE(p.Update(0.5f));
    EXPECT_FLOAT_EQ(p.Position.x, 0.5f);
    EXPECT_FALSE(p.Update(0.5f)); // Age reaches Lifetime
    EXPECT_FLOAT_EQ(p.Position.x, 0.5f);
    EXPECT_FLOAT_EQ(p.Size, 2.0f);
    EXPECT_FLOAT_EQ(p.Age, 1.0f);
}

TEST(ParticleUpdate, DeadParticlesLeaveThePool) {
    Compiled c(L"Lifetime = 1 EmitRate = 3 NumParticles = 10 initial VelocityX = 1");
    ASSERT_TRUE(c.ok);
    // Births come after ageing within one Update, so the first three are still at age 0 here and
    // reach their lifetime of 1 in the next call. That call frees their slots before its own three
    // births, which is why UsedCount stays 3 while EmittedCount, a total of births, goes to 6.
    c.emitter.Start();
    c.emitter.Update(1.0f); // three are born
    ASSERT_EQ(c.Sequence().Pool->UsedCount, 3);
    c.emitter.Update(1.0f); // they die unmoved; three more are born
    EXPECT_EQ(c.Sequence().Pool->UsedCount, 3);
    for (CParticle *p : c.Live())
        EXPECT_FLOAT_EQ(p->Position.x, 0.0f);
    EXPECT_EQ(c.Sequence().EmittedCount, 6);
}

// At creation the fade turns its target into a rate: (0 - 4) / 2 seconds = -2 per second. Four
// updates of half a second then take Size through 3, 2, 1 and 0. The pool has one slot and the
// particle lives for 10 seconds, so the reference p stays on the same particle throughout.
TEST(ParticleEvents, AFadeSetsTheStepThatReachesItsTarget) {
    Compiled c(L"Lifetime = 10 EmitRate = 1 NumParticles = 1 initial Size = 4 fade so at 2 Size = 0");
    ASSERT_TRUE(c.ok);
    c.emitter.Start();
    c.emitter.Update(1.0f);
    ASSERT_EQ(c.Live().size(), 1u);
    CParticle &p = *c.Live()[0];
    EXPECT_FLOAT_EQ(p.Size, 4.0f);
    EXPECT_FLOAT_EQ(p.SizeStep, -2.0f);
    for (int i = 0; i < 4; ++i)
        c.emitter.Update(0.5f);
    // The steps are added up in floats, so the end is compared with a small tolerance.
    EXPECT_NEAR(p.Size, 0.0f, 1e-5f);
    EXPECT_NEAR(p.Age, 2.0f, 1e-5f);
}

// Each fade divides by its own time. Over 4 seconds red goes from 1 to 0 (-0.25) and green from 0
// to 1 (0.25); over 2 seconds velocity x goes from 0 to 2 (1) and y from 4 to 0 (-2). Both fades
// start from the values the initial events set, so those have to be applied first.
TEST(ParticleEvents, ColourAndVelocityFadeEveryComponent) {
    Compiled c(L"Lifetime = 10 EmitRate = 1 NumParticles = 1 initial Color = RGBA(1, 0, 0, 1) "
               L"initial Velocity = XYZ(0, 4, 0) fade so at 4 Color = RGBA(0, 1, 0, 0) fade so at 2 "
               L"Velocity = XYZ(2, 0, 0)");
    ASSERT_TRUE(c.ok);
    c.emitter.Start();
    c.emitter.Update(1.0f);
    CParticle &p = *c.Live()[0];
    EXPECT_FLOAT_EQ(p.ColourStep.r, -0.25f);
    EXPECT_FLOAT_EQ(p.ColourStep.g, 0.25f);
    EXPECT_FLOAT_EQ(p.ColourStep.a, -0.25f);
    EXPECT_FLOAT_EQ(p.VelocityStep.x, 1.0f);
    EXPECT_FLOAT_EQ(p.VelocityStep.y, -2.0f);
}

TEST(ParticleEvents, TimeZeroEventsRunOnlyAtCreation) {
    Compiled c(L"Lifetime = 10 EmitRate = 1 NumParticles = 1 initial Size = 3 initial Alpha = 0.5");
    ASSERT_TRUE(c.ok);
    c.emitter.Start();
    c.emitter.Update(1.0f);
    CParticle &p = *c.Live()[0];
    EXPECT_FLOAT_EQ(p.Size, 3.0f);
    EXPECT_FLOAT_EQ(p.Colour.a, 0.5f);
    // Both initial events lie behind the cursor as soon as the particle is born.
    EXPECT_EQ(p.EventCursor, 2);
    // A value no event sets: if an initial event ran again during the next five seconds, Size
    // would go back to 3.
    p.Size = 7.0f;
    for (int i = 0; i < 5; ++i)
        c.emitter.Update(1.0f);
    EXPECT_FLOAT_EQ(p.Size, 7.0f);
}

TEST(ParticleEvents, LaterEventsRunWhenTheirTimeComes) {
    Compiled c(L"Lifetime = 10 EmitRate = 1 NumParticles = 1 initial Size = 1 at 1 Size = 5 at 3 Size = 9");
    ASSERT_TRUE(c.ok);
    c.emitter.Start();
    c.emitter.Update(1.0f);
    CParticle &p = *c.Live()[0];
    // Size is read before each step of 0.6, so the values belong to the times 0, 0.6, 1.2, 1.8,
    // 2.4 and 3.0. The event at 1 shows at 1.2, and the one at 3 runs when the timer reaches 3.0,
    // without having to pass it.
    const float expected[] = {1.0f, 1.0f, 5.0f, 5.0f, 5.0f, 9.0f};
    for (float e : expected) {
        EXPECT_FLOAT_EQ(p.Size, e) << p.EventTimer;
        c.Sequence().Update(0.6f, D3DXVECTOR3(0, 0, 0));
    }
}

// Setting EventTimer back makes the later events due again. The test writes Size = 0 by hand
// between the passes, so that an event that runs again can be told from a value that merely
// stayed.
TEST(ParticleEvents, AnEventTimerLoopsTheEvents) {
    Compiled c(
        L"Lifetime = 100 EmitRate = 1 NumParticles = 1 initial Size = 1 at 1 Size = 5 at 2 EventTimer = 0");
    ASSERT_TRUE(c.ok);
    c.emitter.Start();
    c.emitter.Update(1.0f);
    CParticleEventSequence &s = c.Sequence();
    s.EmitRate = ParticleRange{}; // no more births
    CParticle &p = *c.Live()[0];
    s.Update(1.2f, D3DXVECTOR3(0, 0, 0));
    EXPECT_FLOAT_EQ(p.Size, 5.0f);
    p.Size = 0.0f;
    s.Update(0.6f, D3DXVECTOR3(0, 0, 0)); // 1.8: nothing due
    EXPECT_FLOAT_EQ(p.Size, 0.0f);
    s.Update(0.6f, D3DXVECTOR3(0, 0, 0)); // 2.4: the clock goes back to 0
    // The 0.4 seconds past the event's time are dropped, not carried into the next round. Size
    // stays 0 here, so going back to time 0 does not run the initial event, which would have set
    // it to 1.
    EXPECT_FLOAT_EQ(p.EventTimer, 0.0f);
    EXPECT_FLOAT_EQ(p.Size, 0.0f);
    s.Update(1.2f, D3DXVECTOR3(0, 0, 0)); // 1.2 again: the Size event runs again
    EXPECT_FLOAT_EQ(p.Size, 5.0f);
}

// The first step takes the timer to 1.5 and the event at 1 sets it to 1, which leaves that same
// event due. Since it runs once in a pass, the pass moves on to the next event, also at 1, and
// Size becomes 6. The second step goes from 1 to 2.5 and so gets past the event at 2.
TEST(ParticleEvents, AnEventTimerSetToItsOwnTimeRunsOncePerPass) {
    Compiled c(
        L"Lifetime = 100 EmitRate = 1 NumParticles = 1 at 1 EventTimer = 1 at 1 Size = 6 at 2 Size = 8");
    ASSERT_TRUE(c.ok);
    c.emitter.Start();
    c.emitter.Update(1.0f);
    CParticleEventSequence &s = c.Sequence();
    s.EmitRate = ParticleRange{};
    CParticle &p = *c.Live()[0];
    s.Update(1.5f, D3DXVECTOR3(0, 0, 0)); // would loop for ever without the once-per-pass rule
    EXPECT_FLOAT_EQ(p.EventTimer, 1.0f);
    EXPECT_FLOAT_EQ(p.Size, 6.0f);
    s.Update(1.5f, D3DXVECTOR3(0, 0, 0));
    EXPECT_FLOAT_EQ(p.Size, 8.0f);
}

// Half a particle is due each second, so fractions are saved until their sum goes above 1; one
// particle is then taken off and the rest is kept. A sum of exactly 1.0 still waits, so births
// fall on the third and fifth updates.
TEST(ParticleEmission, TheCarryEmitsFractionsOnlyOnceAboveOne) {
    Compiled c(L"Lifetime = 1000 EmitRate = 0.5 NumParticles = 100");
    ASSERT_TRUE(c.ok);
    c.emitter.Start();
    const int expected[] = {0, 0, 1, 1, 2, 2}; // carry 0.5, 1.0 (not above 1), 1.5 -> one ...
    for (int e : expected) {
        c.emitter.Update(1.0f);
        EXPECT_EQ(c.Sequence().EmittedCount, e);
    }

    Compiled rate(L"Lifetime = 1000 EmitRate = 30 NumParticles = 100");
    rate.emitter.Start();
    // At 30 a second, one sixtieth of a second is worth half a particle, which is only carried.
    rate.emitter.Update(1.0f / 60.0f);
    EXPECT_EQ(rate.Sequence().EmittedCount, 0);
    for (int i = 1; i < 60; ++i)
        rate.emitter.Update(1.0f / 60.0f);
    // Sixty updates add up to 30 particles, but the last whole one may still be waiting in the
    // carry, and float rounding decides that. Both 29 and 30 are therefore accepted.
    EXPECT_GE(rate.Sequence().EmittedCount, 29);
    EXPECT_LE(rate.Sequence().EmittedCount, 30);
}

// The limit is Loops * NumParticles, so 2 loops of 100 stop at 200, while 0 and -1 set no limit.
// Each step of 0.1 outlasts the lifetime of 0.05, so the pool is empty again before every emission
// and never holds births back. Without a limit, 100 updates of 100 particles give 10000; the
// 1000000 in the table only has to be larger than that.
TEST(ParticleEmission, LoopsLimitTheParticlesEverEmitted) {
    const struct {
        const wchar_t *loops;
        int most;
    } cases[] = {{L"2", 200}, {L"1", 100}, {L"-1", 1000000}, {L"0", 1000000}};
    for (const auto &l : cases) {
        Compiled c(std::wstring(L"Lifetime = 0.05 EmitRate = 1000 NumParticles = 100 Loops = ") + l.loops);
        ASSERT_TRUE(c.ok);
        c.emitter.Start();
        for (int i = 0; i < 100; ++i)
            c.emitter.Update(0.1f);
        EXPECT_EQ(c.Sequence().EmittedCount, std::min(l.most, 100 * 100)) << l.loops;
    }
}

// A thousand births are due and ten slots exist. EmittedCount counts only particles that got a
// slot, so it stays at 10 through the second update as well. The mark of 42 would be lost if a
// birth reused the occupied first slot, as the initial event would set Size to 2.
TEST(ParticleEmission, AFullPoolStopsTheFrameWithoutOverwriting) {
    Compiled c(L"Lifetime = 100 EmitRate = 1000 NumParticles = 10 initial Size = 2");
    ASSERT_TRUE(c.ok);
    c.emitter.Start();
    c.emitter.Update(1.0f);
    EXPECT_EQ(c.Sequence().Pool->UsedCount, 10);
    CParticle &first = *c.Live()[0];
    first.Size = 42.0f;
    c.emitter.Update(1.0f);
    EXPECT_EQ(c.Sequence().EmittedCount, 10);
    EXPECT_FLOAT_EQ(first.Size, 42.0f);
}

// The radius is an offset from the emitter's position: x falls in 10 - 1 to 10 + 1, y is 20 + 0
// and z is 30 + 2. A rate of 50 over one second just fills the pool, so fifty draws are checked.
TEST(ParticleEmission, ParticlesStartAroundTheEmitterPosition) {
    Compiled c(L"Lifetime = 100 EmitRate = 50 NumParticles = 50 EmitRadius = XYZ(Random(-1, 1), 0, 2)");
    ASSERT_TRUE(c.ok);
    c.emitter.Position = D3DXVECTOR3(10.0f, 20.0f, 30.0f);
    c.emitter.Start();
    c.emitter.Update(1.0f);
    ASSERT_EQ(c.Live().size(), 50u);
    for (CParticle *p : c.Live()) {
        EXPECT_GE(p->Position.x, 9.0f);
        EXPECT_LE(p->Position.x, 11.0f);
        EXPECT_FLOAT_EQ(p->Position.y, 20.0f);
        EXPECT_FLOAT_EQ(p->Position.z, 32.0f);
    }
}

TEST(ParticleEmitter, StoppedEmittersKeepOrFreeTheirParticles) {
    Compiled c(L"Lifetime = 100 EmitRate = 5 NumParticles = 10 Gravity = XYZ(0, -10, 0)");
    ASSERT_TRUE(c.ok);
    c.emitter.Update(1.0f); // not started: nothing happens
    EXPECT_EQ(c.Sequence().Pool->UsedCount, 0);
    c.emitter.Start();
    c.emitter.Update(1.0f);
    c.emitter.Update(1.0f);
    // The first slot belongs to the first five particles. They were born at rest and have gone
    // through one update since, so gravity has added -10 * 1 to their velocity.
    EXPECT_FLOAT_EQ(c.Live()[0]->Velocity.y, -10.0f);
    // Stop leaves the ten live particles in the pool, while StopAndKill also frees them and sets
    // the count of births back to 0.
    c.emitter.Stop();
    c.emitter.Update(1.0f);
    EXPECT_EQ(c.Sequence().Pool->UsedCount, 10);
    c.emitter.StopAndKill();
    EXPECT_EQ(c.Sequence().Pool->UsedCount, 0);
    EXPECT_EQ(c.Sequence().EmittedCount, 0);
    // A sequence whose pool a device loss dropped is passed over.
    c.emitter.InvalidateDeviceObjects();
    c.emitter.StopAndKill();
    EXPECT_EQ(c.Sequence().Pool, nullptr);
    // Nothing is compared after this: the point is that a started emitter can be updated while its
    // sequence has no pool.
    c.emitter.Start();
    c.emitter.Update(1.0f);
}

TEST(ParticlePool, TakesFreeSlotsCircularlyAndRefusesWhenFull) {
    CRecyclingArrayDyn<CParticle> pool(3);
    CParticle *a = pool.New();
    a->Size = 9.0f;
    pool.New();
    pool.New();
    EXPECT_EQ(pool.UsedCount, 3);
    // The exception is caught by hand so that its text can be compared too.
    try {
        pool.New();
        ADD_FAILURE() << "a full pool gave a particle";
    } catch (const std::out_of_range &e) {
        EXPECT_STREQ(e.what(), "CRecyclingArrayDyn::New: too many objects!");
    }
    // The last slot handed out was 2, so the search goes on from there, wraps round and finds slot
    // 0. The slot keeps its address, but the 9 written to it earlier must not survive into the new
    // particle.
    pool.Delete(0);
    CParticle *again = pool.New();
    EXPECT_EQ(again, a);
    EXPECT_FLOAT_EQ(again->Size, 1.0f); // a copy of the template
    EXPECT_EQ(pool.LastUsed, 0);
}

TEST(ParticleSequence, ResetRestoresTheDefaults) {
    Compiled c(
        L"Lifetime = 3 Loops = 4 NumParticles = 7 Gravity = XYZ(1, 1, 1) SourceBlendMode = D3DBLEND_ONE "
        L"initial Size = 1");
    ASSERT_TRUE(c.ok);
    CParticleEventSequence &s = c.Sequence();
    ResetEmitterSequences(&c.emitter);
    EXPECT_EQ(s.Loops, -1);
    EXPECT_EQ(s.NumParticles, 100);
    EXPECT_FLOAT_EQ(s.Gravity.Min.x, 0.0f);
    EXPECT_TRUE(s.Events.empty());
    EXPECT_EQ(s.Pool, nullptr);
    EXPECT_FLOAT_EQ(s.Lifetime.Max, 3.0f); // left as it was
    // D3DBLEND_ONE has the value 2, the mode the text asked for.
    EXPECT_EQ(s.SrcBlend, 2);
}

// Drawing on a headless device.
class ParticleDraw : public sc::test::DeviceTest {
protected:
    void SetUp() override {
        // The base class has to run first, since device_ is used below.
        DeviceTest::SetUp();
        D3DXMATRIX identity, projection;
        D3DXMatrixIdentity(&identity);
        // View space maps x and y in [0, 64) onto the pixels, top row at y = 0.
        D3DXMatrixOrthoOffCenterLH(&projection, 0.0f, 64.0f, 64.0f, 0.0f, 0.0f, 100.0f);
        device_->SetTransform(D3DTS_VIEW, &identity);
        device_->SetTransform(D3DTS_PROJECTION, &projection);
    }
    // Opaque black, which LitPixels counts as unlit because it leaves alpha out.
    void Clear() { device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0); }
    // With SC_PARTICLE_FRAMES set, the frame is kept there as a BMP to look at.
    void SaveFrame(const std::wstring &name) {
        const char *dir = std::getenv("SC_PARTICLE_FRAMES");
        IDirect3DSurface9 *bb = nullptr;
        // The directory is tested first, so that without it no back buffer reference is taken that
        // would have to be released.
        if (!dir || device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb) != D3D_OK)
            return;
        D3DXSaveSurfaceToFileW((sc::Utf8ToWide(dir) + L"/" + name).c_str(), D3DXIFF_BMP, bb, nullptr,
                               nullptr);
        bb->Release();
    }
    int LitPixels() {
        int lit = 0;
        for (D3DCOLOR c : BackBuffer())
            if ((c & 0x00FFFFFF) != 0)
                ++lit;
        return lit;
    }
};

// Particles are put straight into the pool and never updated, so neither births nor ageing change
// the picture. They form a grid of 60 columns and 20 rows from (2.5, 2.5), one to a pixel. The
// 1200 go out as 500 + 500 + 200, hence three draws; the last one, i = 1199, has column 59 and row
// 19 and so lights pixel (61, 21).
TEST_F(ParticleDraw, ParticlesDrawInBatchesOfFiveHundred) {
    CParticleEmitter emitter(L"style");
    ASSERT_TRUE(emitter.Compile(L"ParticleSystem \"p\" 1 { EventSequence \"s\" { NumParticles = 1200 } }"));
    ASSERT_EQ(emitter.RestoreDeviceObjects(device_), 0);
    CParticleEventSequence &s = *emitter.Sequences[0];
    ASSERT_NE(s.Pool, nullptr);
    for (int i = 0; i < 1200; ++i) {
        CParticle *p = s.Pool->New();
        p->Position =
            D3DXVECTOR3(2.5f + static_cast<float>(i % 60), 2.5f + static_cast<float>(i / 60), 10.0f);
        // One pixel across at its distance (the point scale divides by it).
        p->Size = D3DXVec3Length(&p->Position) / static_cast<float>(kHeight);
    }
    emitter.Start();
    Clear();
    emitter.Render(true);
    EXPECT_EQ(emitter.LastDrawCount, 3);
    EXPECT_EQ(LitPixels(), 1200);
    // Drawn white and untextured: the colour is the particle's.
    EXPECT_EQ(Pixel(2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(61, 21), 0xFFFFFFFFu); // the last of the third batch
    // The pixels just left of the first column and just below the last row stay black, so no point
    // spills over.
    EXPECT_EQ(Pixel(1, 2), 0xFF000000u);
    EXPECT_EQ(Pixel(2, 22), 0xFF000000u);
    SaveFrame(L"batches.bmp");

    // Not drawn while the draw flag is off or the emitter stopped.
    Clear();
    // The emitter is still started here, so the flag alone keeps it from drawing; after Stop the
    // flag is on and the stopped state alone does. The pool is full in both cases.
    emitter.Render(false);
    EXPECT_EQ(LitPixels(), 0);
    emitter.Stop();
    emitter.Render(true);
    EXPECT_EQ(LitPixels(), 0);
}

// The anchor is added to the position at drawing: (10, 0) + (0.5, 5.5) = (10.5, 5.5), which is
// pixel (10, 5), index 5 * 64 + 10 = 330 in the frame.
TEST_F(ParticleDraw, AnchorAndRotationMoveTheDrawnParticles) {
    CParticleEmitter emitter(L"style");
    ASSERT_TRUE(emitter.Compile(L"ParticleSystem \"p\" 1 { EventSequence \"s\" { NumParticles = 1 } }"));
    ASSERT_EQ(emitter.RestoreDeviceObjects(device_), 0);
    CParticle *p = emitter.Sequences[0]->Pool->New();
    p->Position = D3DXVECTOR3(10.0f, 0.0f, 20.0f);
    p->Colour = ParticleColour{1.5f, -0.2f, 0.5f, 1.0f};
    emitter.Anchor = D3DXVECTOR3(0.5f, 5.5f, 0.0f);
    const D3DXVECTOR3 drawn = p->Position + emitter.Anchor;
    p->Size = D3DXVec3Length(&drawn) / static_cast<float>(kHeight); // one pixel across
    emitter.Start();
    Clear();
    emitter.Render(true);
    std::vector<D3DCOLOR> frame = BackBuffer();
    // Stays -1 when nothing is lit, which the assertion below catches before lit is used as an
    // index.
    int lit = -1;
    for (size_t i = 0; i < frame.size(); ++i)
        if ((frame[i] & 0x00FFFFFF) != 0)
            lit = static_cast<int>(i);
    ASSERT_GE(lit, 0);
    EXPECT_EQ(lit % 64, 10);
    EXPECT_EQ(lit / 64, 5);
    EXPECT_TRUE(sc::test::Near(frame[static_cast<size_t>(lit)], 0xFFFF0080u, 1)) << std::hex << frame[lit];

    // A quarter turn about z takes (10, 0) to (0, 10) before the anchor: the point lands at
    // (0.5, 15.5), about as far away, so it stays about a pixel wide.
    TransformKey turn;
    turn.Rotation = D3DXVECTOR3(0.0f, 0.0f, D3DX_PI / 2.0f);
    // The emitter holds only a pointer, so turn has to stay alive through the Render call. The
    // order of the two steps shows in the result: turning after the anchor would take (10.5, 5.5)
    // to (-5.5, 10.5), outside the picture.
    emitter.RotationSource = &turn;
    Clear();
    emitter.Render(true);
    frame = BackBuffer();
    lit = -1;
    for (size_t i = 0; i < frame.size(); ++i)
        if ((frame[i] & 0x00FFFFFF) != 0)
            lit = static_cast<int>(i);
    ASSERT_GE(lit, 0);
    // One pixel of slack either way, because the point is now slightly under a pixel wide and its
    // x of 0.5 lies at the edge of the frame.
    EXPECT_NEAR(lit % 64, 0, 1);
    EXPECT_NEAR(lit / 64, 15, 1);
}

TEST_F(ParticleDraw, LoadParticleFileCompilesAndMakesDeviceObjects) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "sc-particle-load";
    fs::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before it is loaded.
    std::ofstream(dir / "good.par")
        << "ParticleSystem \"fire\" 1 { EventSequence \"s\" { NumParticles = 5 } }";
    std::ofstream(dir / "bad.par") << "ParticleSystem fire 1 { }";
    CSR_CharacterRender render(nullptr, nullptr);
    render.Device = device_;
    {
        CParticleEmitter emitter(L"style");
        EXPECT_TRUE(render.LoadParticleFile((dir / "good.par").wstring(), &emitter));
        EXPECT_NE(emitter.VertexBuffer, nullptr);
        ASSERT_EQ(emitter.Sequences.size(), 1u);
        EXPECT_NE(emitter.Sequences[0]->Pool, nullptr);
        // The name lacks its quotes, so compilation fails. The same emitter is used again on
        // purpose: a failed load must not leave the sequences and vertex buffer of the good file
        // behind.
        EXPECT_FALSE(render.LoadParticleFile((dir / "bad.par").wstring(), &emitter));
        EXPECT_TRUE(emitter.Sequences.empty());
        EXPECT_EQ(emitter.VertexBuffer, nullptr);
        EXPECT_FALSE(render.LoadParticleFile((dir / "missing.par").wstring(), &emitter));
    }
    // The device is the fixture's, so the renderer lets go of it before it is destroyed.
    render.Device = nullptr;
    fs::remove_all(dir);
}

} // namespace
