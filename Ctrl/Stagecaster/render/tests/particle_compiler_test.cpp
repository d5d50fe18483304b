// The particle script compiler: the tokenizer's quirks, the value forms, where each value lands,
// and the error of every malformed script.
#include "CParticleEmitter.h"
#include "CParticleEvent.h"
#include "CParticleEventSequence.h"
#include "CParticleEvent_Size.h"
#include "CParticleTokenizer.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>

namespace {

// Must match the compiler's text exactly, since the failing cases compare it with the start of
// ErrorText.
const std::wstring kFailure = L"Unhandled exception in CParticleEmitter::Compile.";

// A script with one sequence whose block holds `body`.
std::wstring Sequence(const std::wstring &body) {
    // The blanks around the body matter: the tokenizer can join a brace to the word written
    // directly after it, so a body set tight against the braces could be read differently.
    return L"ParticleSystem \"p\" 1 { EventSequence \"s\" { " + body + L" } }";
}

// One script and its outcome. The name becomes part of the test's name, so it has to stay unique
// once its blanks and punctuation are dropped.
struct CompileCase {
    const wchar_t *name;
    std::wstring script;
    const wchar_t *message; // null: compiles
};

class ParticleCompileCases : public ::testing::TestWithParam<CompileCase> {};

// Runs one row of the table on a fresh emitter, so no row depends on what another one compiled.
TEST_P(ParticleCompileCases, FailsWithItsMessageOrCompiles) {
    const CompileCase &c = GetParam();
    CParticleEmitter emitter(L"style");
    const bool ok = emitter.Compile(c.script);
    // A success is also reported through ErrorText, so an empty text is not the sign of a good
    // compile.
    if (!c.message) {
        EXPECT_TRUE(ok) << emitter.ErrorText;
        EXPECT_EQ(emitter.ErrorText, L"0 error(s), you're good to go!");
        return;
    }
    EXPECT_FALSE(ok);
    // The failure text comes first (callers match it), the specific message after it.
    ASSERT_EQ(emitter.ErrorText.compare(0, kFailure.size(), kFailure), 0) << emitter.ErrorText;
    // Searched for and not compared whole, because other text, such as the line number, may stand
    // around the message.
    EXPECT_NE(emitter.ErrorText.find(c.message), std::wstring::npos) << emitter.ErrorText;
    // A failed compile leaves the emitter empty.
    EXPECT_TRUE(emitter.Sequences.empty());
    EXPECT_TRUE(emitter.Name.empty());
}

// Many rows pin down effects of the tokenizer. "Lifetime=5" is one word and so an unknown
// property, while in "Lifetime =5" the equals token swallows the 5 and no number is left. "XYZ (1"
// fails likewise, as the parenthesis after a blank takes the 1 with it. In "30// many" the comment
// discards the number it touches; a blank before the slashes keeps it. Scripts that ignore case,
// or that have text after the closing brace of the system, compile.
const CompileCase kCompileCases[] = {
    {L"Empty", L"", L"This script is too small to be valid."},
    {L"OnlyKeyword", L"ParticleSystem", L"This script is too small to be valid."},
    {L"FirstWord", L"Particles \"p\" 1 { }", L"First word must be ParticleSystem"},
    {L"UnquotedName", L"ParticleSystem fire 1 { }", L"Must name particle system"},
    {L"NoVersion", L"ParticleSystem \"fire\" x { }", L"Must have version number"},
    {L"NoBrace", L"ParticleSystem \"fire\" 1 EventSequence",
     L"Missing opening brace for ParticleSystem block"},
    {L"EndOfFile", L"ParticleSystem \"fire\" 1", L"Unexpected end-of-file."},
    {L"Empty system", L"ParticleSystem \"fire\" 1 { }", nullptr},
    {L"TextAfterBlockIgnored", L"ParticleSystem \"fire\" 1 { } ) garbage ( \"", nullptr},
    {L"UnknownInSystem", L"ParticleSystem \"p\" 1 { Foo }", L"Unexpected \"FOO\" in Particle System Block!"},
    {L"PositionAfterSequence", L"ParticleSystem \"p\" 1 { EventSequence \"s\" { } Position = XYZ(0,0,0) }",
     L"Cannot specify any particle system properties after specifying sequences."},
    {L"PositionWithoutEquals", L"ParticleSystem \"p\" 1 { Position XYZ(0,0,0) }", L"Expected equals sign!"},
    {L"SequenceWithoutName", L"ParticleSystem \"p\" 1 { EventSequence { } }",
     L"Must name particle sequence block!"},
    {L"SequenceWithoutBrace", L"ParticleSystem \"p\" 1 { EventSequence \"s\" Lifetime }",
     L"Expected opening brace for particle sequence block!"},
    {L"UnclosedSequence", L"ParticleSystem \"p\" 1 { EventSequence \"s\" {", L"Unexpected end-of-file."},
    {L"EqualsInsideWord", Sequence(L"Lifetime=5"), L"Unexpected \"LIFETIME=5\" in Sequence Block!"},
    {L"EqualsTakesTheNumber", Sequence(L"Lifetime =5"), L"Expecting either Random(...) or a number value."},
    {L"SpacedEquals", Sequence(L"Lifetime = 5"), nullptr},
    {L"PointFirstIsNoNumber", Sequence(L"Lifetime = .5"), L"Expecting either Random(...) or a number value."},
    {L"LeadingZero", Sequence(L"Lifetime = 0.5"), nullptr},
    {L"Negative", Sequence(L"Lifetime = -0.5"), nullptr},
    {L"BlankBeforeParen", Sequence(L"Gravity = XYZ (1, 2, 3)"),
     L"Expecting either Random(...) or a number value."},
    {L"Vector", Sequence(L"Gravity = XYZ(1, 2, 3)"), nullptr},
    {L"VectorWithoutComma", Sequence(L"Gravity = XYZ(1 2, 3)"),
     L"Vector components must be seperated by a comma."},
    {L"VectorUnclosed", Sequence(L"Gravity = XYZ(1, 2, 3 Lifetime"), L"Expecting ) to close vector."},
    {L"VectorWithoutParen", Sequence(L"Gravity = XYZ 1"), L"Expecting ( after XYZ!"},
    {L"VectorWithoutXyz", Sequence(L"Gravity = 1"), L"Expecting XYZ(...)!"},
    {L"TextureQuoteAfterEquals", Sequence(L"Texture =\"f.bmp\""),
     L"Expected filename after texture sequence property."},
    {L"Texture", Sequence(L"Texture = \"f.bmp\""), nullptr},
    {L"CommentEatsNumber", Sequence(L"EmitRate = 30// many\n"),
     L"Expecting either Random(...) or a number value."},
    {L"CommentAfterBlank", Sequence(L"EmitRate = 30 // many\n"), nullptr},
    {L"RandomWithoutParen", Sequence(L"Lifetime = Random 1, 2)"),
     L"Expecting opening paren after Random keyword."},
    {L"RandomFirst", Sequence(L"Lifetime = Random(a, 2)"), L"Expecting first number within Random(...)."},
    {L"RandomComma", Sequence(L"Lifetime = Random(1 2)"), L"Expecting comma within Random(...)."},
    {L"RandomSecond", Sequence(L"Lifetime = Random(1, )"), L"Expecting second number within Random(...)."},
    {L"RandomClose", Sequence(L"Lifetime = Random(1, 2 Size"), L"Missing close paren on Random(...)."},
    {L"BlendName", Sequence(L"SourceBlendMode = ONE"),
     L"Expecting alpha blend mode (D3DBLEND_ZERO, D3DBLEND_ONE, etc.)."},
    {L"BlendLowerCase", Sequence(L"sourceblendmode = d3dblend_one destblendmode = D3DBLEND_SRCALPHASAT"),
     nullptr},
    {L"PropertyAfterEvent", Sequence(L"initial Size = 1 Lifetime = 2"),
     L"Cannot specify any sequence properties after specifying events."},
    {L"FadeInitial", Sequence(L"fade so initial Size = 1"),
     L"Cannot use \"fade so\" modifier on \"initial\" times."},
    {L"FadeWithoutSo", Sequence(L"fade at 2 Size = 1"), L"Expecting \"so\" after \"fade\"."},
    {L"FadeEventTimer", Sequence(L"fade so at 2 EventTimer = 0"), L"Fading is not supported on this event."},
    {L"NoTimeSpecifier", Sequence(L"Size = 1"), L"Unexpected \"SIZE\" in Sequence Block!"},
    {L"BadTimeSpecifier", Sequence(L"fade so Size = 1"),
     L"Expected time specifier: \"[fade so] at\", \"initial\", or \"[fade so] final\""},
    {L"NoEventProperty", Sequence(L"at 1 Lifetime = 2"),
     L"Expecting particle property after time specifier!"},
    {L"EventWithoutEquals", Sequence(L"at 1 Size 2"), L"Expecting = after property."},
    {L"ColorWithoutRgba", Sequence(L"initial Color = XYZ(1, 1, 1)"), L"Expecting RGBA(...)!"},
    {L"ColorComma", Sequence(L"initial Color = RGBA(1, 1 1, 1)"),
     L"Color components must be seperated by a comma."},
    {L"ColorParen", Sequence(L"initial Color = RGBA 1"), L"Expecting ( after RGBA!"},
    {L"VelocityNeedsVector", Sequence(L"initial Velocity = 1"), L"Expecting XYZ(...)!"},
    {L"SiblingEvents",
     Sequence(L"initial Alpha = 1 initial VelocityX = 1 initial VelocityY = Random(1, 2) at 1 VelocityZ = 3 "
              L"at 1 RedColor = 1 at 1 GreenColor = 1 at 1 BlueColor = 1 at 2 EventTimer = 0 "
              L"initial Color = RGBA(1, 0, 0, 1) initial Velocity = XYZ(0, Random(1, 2), 0)"),
     nullptr},
    {L"LowerCaseKeywords", L"particlesystem \"p\" 1 { eventsequence \"s\" { lifetime = 1 } }", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ParticleCompileCases, ::testing::ValuesIn(kCompileCases),
                         [](const ::testing::TestParamInfo<CompileCase> &info) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so "Empty system" becomes "Emptysystem". The cast to char
                             // loses nothing as long as the names in the table are ASCII.
                             std::string name;
                             for (const wchar_t *p = info.param.name; *p; ++p)
                                 if (std::iswalnum(*p))
                                     name.push_back(static_cast<char>(*p));
                             return name;
                         });

TEST(ParticleCompiler, EmptySystemHasNameAndNoSequences) {
    CParticleEmitter emitter(L"style");
    ASSERT_TRUE(emitter.Compile(L"ParticleSystem \"fire\" 1 { }"));
    // The system's name is stored without its quotes, unlike the name of a sequence.
    EXPECT_EQ(emitter.Name, L"fire");
    EXPECT_TRUE(emitter.Sequences.empty());
    EXPECT_EQ(emitter.ErrorText, L"0 error(s), you're good to go!");
}

TEST(ParticleCompiler, FireExampleLandsEveryValue) {
    // The style given here becomes the folder in the texture's path, checked below.
    CParticleEmitter emitter(L"Classic");
    // Covers the system's position, the sequence properties and two events in one script. Lifetime
    // has to come before the events, both because properties are refused after them and because
    // the final event takes its time from it.
    ASSERT_TRUE(emitter.Compile(
        L"ParticleSystem \"fire\" 1.0 { Position = XYZ(0, 0, 0) EventSequence \"flames\" { SourceBlendMode = "
        L"D3DBLEND_SRCALPHA DestBlendMode = D3DBLEND_ONE Lifetime = Random(1, 2) EmitRate = 30 NumParticles "
        L"= 100 "
        L"Gravity = XYZ(0, -1, 0) Texture = \"flame.bmp\" initial Size = 5 fade so final Size = 1 } }"))
        << emitter.ErrorText;
    ASSERT_EQ(emitter.Sequences.size(), 1u);
    const CParticleEventSequence &s = *emitter.Sequences[0];
    EXPECT_EQ(s.Name, L"\"flames\""); // the sequence keeps its quotes
    // The Direct3D 9 values of the names in the script: D3DBLEND_SRCALPHA is 5 and D3DBLEND_ONE is
    // 2.
    EXPECT_EQ(s.SrcBlend, 5);
    EXPECT_EQ(s.DestBlend, 2);
    EXPECT_FLOAT_EQ(s.Lifetime.Min, 1.0f);
    EXPECT_FLOAT_EQ(s.Lifetime.Max, 2.0f);
    EXPECT_FLOAT_EQ(s.EmitRate.Min, 30.0f);
    EXPECT_EQ(s.NumParticles, 100);
    EXPECT_FLOAT_EQ(s.Gravity.Min.y, -1.0f);
    // The path is built from the resource folder, the emitter's style and the file name with its
    // quotes removed.
    EXPECT_EQ(s.TextureFile, L"Resource\\Classic\\flame.bmp");
    // The initial event gets time 0 and the final one the upper lifetime, 2, so they are also in
    // this order after sorting.
    ASSERT_EQ(s.Events.size(), 2u);
    EXPECT_FLOAT_EQ(s.Events[0]->ActualTime, 0.0f);
    EXPECT_FALSE(s.Events[0]->Fade);
    // final takes the lifetime's maximum as read so far; the fade links the two.
    EXPECT_FLOAT_EQ(s.Events[1]->ActualTime, 2.0f);
    EXPECT_TRUE(s.Events[1]->Fade);
    // The link sits on the event that the fade starts from and points to the one marked "fade so";
    // the last event has nothing to fade to.
    EXPECT_EQ(s.Events[0]->NextFade, s.Events[1]);
    EXPECT_EQ(s.Events[1]->NextFade, nullptr);
}

struct NumberCase {
    const wchar_t *property;
    const wchar_t *value;
    int expected;
};

// A count is one whole number, so a range gives its second value and the fraction is cut towards
// zero: -7.9 becomes -7, not -8. Random(3, 1) gives 1, which shows that the second value is taken
// even when it is the smaller. A value too large for an int, such as 1e30, ends at 2147483647.
TEST(ParticleCompiler, CountsTakeTheTruncatedMaximum) {
    const NumberCase cases[] = {
        {L"NumParticles", L"Random(10, 20)", 20},
        {L"NumParticles", L"7.9", 7},
        {L"NumParticles", L"-7.9", -7},
        {L"Loops", L"Random(3, 1)", 1},
        {L"Loops", L"2", 2},
        {L"NumParticles", L"1e30", 2147483647},
    };
    for (const NumberCase &c : cases) {
        CParticleEmitter emitter(L"style");
        ASSERT_TRUE(emitter.Compile(Sequence(std::wstring(c.property) + L" = " + c.value))) << c.value;
        const CParticleEventSequence &s = *emitter.Sequences[0];
        // Picks the field that the row's property was written to; both properties follow the same
        // rule.
        EXPECT_EQ(std::wstring(c.property) == L"Loops" ? s.Loops : s.NumParticles, c.expected) << c.value;
    }
}

TEST(ParticleCompiler, RandomKeepsItsOrderAndFinalFollowsLifetime) {
    CParticleEmitter emitter(L"style");
    // Lifetime after an event is refused, so a final event can't be followed by a lifetime it has
    // not seen. The same emitter then compiles the next script, so a failure doesn't spoil later
    // use.
    ASSERT_TRUE(emitter.Compile(Sequence(L"final Size = 2 Lifetime = Random(5, 1)")) == false);
    ASSERT_TRUE(emitter.Compile(Sequence(L"Lifetime = Random(5, 1) EmitRate = 3")));
    // The two numbers are not swapped into ascending order: Min is simply the first and Max the
    // second, so Min can be greater than Max.
    EXPECT_FLOAT_EQ(emitter.Sequences[0]->Lifetime.Min, 5.0f);
    EXPECT_FLOAT_EQ(emitter.Sequences[0]->Lifetime.Max, 1.0f);

    ASSERT_TRUE(emitter.Compile(Sequence(L"Lifetime = Random(2, 4) final Size = 1")));
    EXPECT_FLOAT_EQ(emitter.Sequences[0]->Events[0]->ActualTime, 4.0f);
    // Without a Lifetime in the script, the final event falls on time 0.
    ASSERT_TRUE(emitter.Compile(Sequence(L"final Size = 1")));
    EXPECT_FLOAT_EQ(emitter.Sequences[0]->Events[0]->ActualTime, 0.0f);
}

TEST(ParticleCompiler, EventsAreSortedByTimeStablyAndFadesLinkWithinTheirClass) {
    CParticleEmitter emitter(L"style");
    // The written times 3, 1, 1, 5, 4 become 1, 1, 3, 4, 5. Alpha and Size events are interleaved
    // so that a link made to the next event of another kind would show.
    ASSERT_TRUE(emitter.Compile(Sequence(L"at 3 Size = 1 at 1 Alpha = 1 at 1 Size = 2 fade so at 5 Alpha = 0 "
                                         L"fade so at 4 Size = 9")));
    const auto &e = emitter.Sequences[0]->Events;
    ASSERT_EQ(e.size(), 5u);
    const float times[] = {1, 1, 3, 4, 5};
    for (size_t i = 0; i < e.size(); ++i)
        EXPECT_FLOAT_EQ(e[i]->ActualTime, times[i]) << i;
    // The two events at 1 keep their written order: Alpha, then Size.
    EXPECT_EQ(typeid(*e[1]), typeid(CParticleEvent_Size));
    EXPECT_EQ(e[0]->NextFade, e[4]); // Alpha at 1 fades towards Alpha at 5
    // The link passes over the Size event at 3, which is not marked as a fade, and so two events
    // point to the same target.
    EXPECT_EQ(e[1]->NextFade, e[3]); // Size at 1 towards Size at 4
    EXPECT_EQ(e[2]->NextFade, e[3]);
}

TEST(ParticleCompiler, TexturesStayInsideTheStyleFolder) {
    // A relative path below the style folder is kept with its subfolders. A path that climbs out,
    // an absolute path and a style that is itself ".." each leave an empty path.
    const struct {
        const wchar_t *style;
        const wchar_t *file;
        const wchar_t *path;
    } cases[] = {
        {L"Classic", L"Particle\\Img\\spark.bmp", L"Resource\\Classic\\Particle\\Img\\spark.bmp"},
        {L"Classic", L"..\\..\\secret.bmp", L""},
        {L"Classic", L"/etc/passwd", L""},
        {L"..", L"x.bmp", L""},
    };
    for (const auto &c : cases) {
        CParticleEmitter emitter(c.style);
        // A refused path is no compile error: the script still compiles, and only the empty
        // TextureFile tells that the sequence has no texture path.
        ASSERT_TRUE(emitter.Compile(Sequence(std::wstring(L"Texture = \"") + c.file + L"\"")));
        EXPECT_EQ(emitter.Sequences[0]->TextureFile, c.path) << c.file;
    }
}

TEST(ParticleCompiler, ErrorsNameTheirLine) {
    CParticleEmitter emitter(L"style");
    // Lines are counted from 1, and the error names the line of the bad value, not the one where
    // the block opened.
    EXPECT_FALSE(
        emitter.Compile(L"ParticleSystem \"p\" 1 {\n  EventSequence \"s\" {\n    Lifetime = x\n  }\n}\n"));
    EXPECT_NE(emitter.ErrorText.find(L"Line 3: Expecting either Random(...) or a number value."),
              std::wstring::npos)
        << emitter.ErrorText;
    EXPECT_FALSE(emitter.Compile(L"ParticleSystem \"p\" 1 {\n EventSequence \"s\" {\n"));
    EXPECT_NE(emitter.ErrorText.find(L"Line 2: Unexpected end-of-file."), std::wstring::npos)
        << emitter.ErrorText;
}

TEST(ParticleCompiler, TokensOfAnyLengthAreKeptWhole) {
    // Long enough to overrun a token buffer of any modest fixed size. The word comes back in
    // capitals in the message, as unquoted words are upper-cased.
    const std::wstring word(100000, L'q');
    CParticleEmitter emitter(L"style");
    EXPECT_FALSE(emitter.Compile(L"ParticleSystem \"p\" 1 { " + word + L" }"));
    EXPECT_NE(emitter.ErrorText.find(L"Unexpected \"" + std::wstring(100000, L'Q') + L"\""),
              std::wstring::npos);
    const std::wstring name(70000, L'n');
    ASSERT_TRUE(emitter.Compile(L"ParticleSystem \"" + name + L"\" 1 { }"));
    // A quoted name keeps its case as well as its full length.
    EXPECT_EQ(emitter.Name, name);
}

TEST(ParticleCompiler, ACompileEmptiesTheEmitterFirst) {
    CParticleEmitter emitter(L"style");
    ASSERT_TRUE(emitter.Compile(Sequence(L"Lifetime = 1") + L" "));
    ASSERT_EQ(emitter.Sequences.size(), 1u);
    // Started so that there is a running state for the failed compile to clear; otherwise the last
    // check would hold without proving anything.
    emitter.Start();
    EXPECT_FALSE(emitter.Compile(L"bad"));
    EXPECT_TRUE(emitter.Sequences.empty());
    EXPECT_FALSE(emitter.IsRunning());
}

// A text with the tokens expected from it, each as its text and the number of its type. The
// numbers are written out, so renumbering the token types fails these rows.
struct TokenCase {
    const wchar_t *text;
    std::vector<std::pair<std::wstring, int>> tokens;
};

// Checks the tokenizer without the compiler, so a changed split shows here directly and not only
// as a different compile error.
TEST(ParticleTokenizer, SplitsAndClassifiesAsTheScriptsExpect) {
    // A token's type follows from how it begins: "(1" is still an opening parenthesis and "{fade"
    // an opening brace, which also keeps its small letters. A quote inside a word emits the word
    // so far and then goes on with it, so a="b c" gives A= and then A="B C". A comment touching a
    // number drops it when a line break ends the comment, but the number survives when the text
    // ends there, as in "9//to the end". An unclosed quote runs to the end of the text.
    const TokenCase cases[] = {
        {L"XYZ(1,-2)", {{L"XYZ", 12}, {L"(", 4}, {L"1", 1}, {L",", 3}, {L"-2", 1}, {L")", 5}}},
        {L"XYZ (1", {{L"XYZ", 12}, {L"(1", 4}}},
        {L"a=\"b c\"", {{L"A=", 28}, {L"A=\"B C\"", 28}}},
        {L"= \"f\"", {{L"=", 2}, {L"\"f\"", 8}}},
        {L"x =\"f\"", {{L"X", 28}, {L"=", 2}, {L"=\"f\"", 2}}},
        {L"30// lost\n7", {{L"7", 1}}},
        {L"30 // kept\n7", {{L"30", 1}, {L"7", 1}}},
        {L"9//to the end", {{L"9", 1}}},
        {L"a/b", {{L"A", 28}, {L"/", 28}, {L"B", 28}}},
        {L"{fade so}", {{L"{fade", 6}, {L"SO", 19}, {L"}", 7}}},
        {L"{ fade", {{L"{", 6}, {L"FADE", 18}}},
        {L"\"open", {{L"\"open", 8}}},
        {L"Size EventTimer velocity COLOR d3dblend_zero Position",
         {{L"SIZE", 23},
          {L"EVENTTIMER", 23},
          {L"VELOCITY", 24},
          {L"COLOR", 25},
          {L"D3DBLEND_ZERO", 15},
          {L"POSITION", 16}}},
    };
    for (const TokenCase &c : cases) {
        ParticleTokenList tokens;
        CParticleTokenizer::Tokenize(c.text, tokens);
        // Stops the test on a wrong count, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(tokens.size(), c.tokens.size()) << c.text;
        for (size_t i = 0; i < tokens.size(); ++i) {
            EXPECT_EQ(tokens[i].Text, c.tokens[i].first) << c.text;
            EXPECT_EQ(tokens[i].Type, c.tokens[i].second) << c.text << " token " << i;
        }
    }
}

TEST(ParticleFileText, ReadsAnsiTextAndFailsOnMissingFiles) {
    namespace fs = std::filesystem;
    // The folder has a fixed name, so files left by a run that stopped early are written over by
    // the next one.
    const fs::path dir = fs::temp_directory_path() / "sc-particle-text";
    fs::create_directories(dir);
    const fs::path file = dir / "big.par";
    // The single b in the middle shows a block that was lost, repeated or shifted, which the
    // length alone might miss.
    std::string bytes(5000, 'a');
    bytes[2500] = 'b';
    // The stream is a temporary, closed at the end of the statement, so the bytes are on file
    // before they are read back.
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Old content shows that reading replaces the text and doesn't append to it.
    std::wstring text = L"old";
    ASSERT_TRUE(ReadFileText(file.wstring(), text));
    EXPECT_EQ(text.size(), 5000u);
    EXPECT_EQ(text[2500], L'b');
    // Bytes above 0x7F are read in the code page the editor writes (0x80 is the euro sign).
    const fs::path ansi = dir / "ansi.par";
    std::ofstream(ansi, std::ios::binary) << "\"\x80\xE9\"";
    ASSERT_TRUE(ReadFileText(ansi.wstring(), text));
    EXPECT_EQ(text, L"\"\u20AC\u00E9\"");
    // The text still holds the last file's content here, so the next check shows that a failed
    // read empties it.
    EXPECT_FALSE(ReadFileText((dir / "missing.par").wstring(), text));
    EXPECT_TRUE(text.empty());
    fs::remove_all(dir);
}

} // namespace
