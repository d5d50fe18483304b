// The space script as a host sees it: sessions of the built module in sccontainer, whose output
// shows method results and events one a line (CR and LF written as \r and \n). Sessions of
// fixed text whose whole output is the check are golden folders (tests/golden); these build
// their inputs while they run or compare one output of theirs with another.
#include <base_testing/container_session.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Session = sc::testing::SessionRun;

size_t Count(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

class ScriptSession : public sc::testing::ContainerSession {
protected:
    void SetUp() override {
        sc::testing::ContainerSession::SetUp();
        ASSERT_TRUE(Register("libStagecaster.so"));
    }
    Session Shell(const std::string &command, const std::string &input = std::string()) {
        return Exec(command, input);
    }
    Session Container(const std::string &commands) {
        return sc::testing::ContainerSession::Container(commands);
    }
};

// A space with App attributes, a species with three attributes and a name tag, one character
// and three variables, read before each hostile or broken input.
const char kBase[] =
    "<SpaceInfo><Resource StyleAlias='S' RenderMethod='character' ShadowMethod='general' SpaceWidth='640' "
    "SpaceHeight='480'>"
    "<AppCluster Alias='Stagecaster App'><Attr Id='1' Alias='score' InitValue='0' MinValue='0' "
    "MaxValue='99'/>"
    "<Attr Id='2' Alias='lives' InitValue='3' MinValue='0' MaxValue='9'/></AppCluster>"
    "<Back Id='1' Alias='Stage' Show='true'/>"
    "<CharacterCluster><CharacterSpecies Alias='Hero' SensorRadius='2'><AliasTagInfo FontName='Sans' "
    "FontSize='9'/>"
    "<Attr Id='1' Alias='hp' InitValue='10' MinValue='0' MaxValue='100'/>"
    "<Attr Id='2' Alias='mp' InitValue='5' MinValue='0' MaxValue='50'/>"
    "<Attr Id='3' Alias='xp' InitValue='0' MinValue='0' MaxValue='999'/></CharacterSpecies>"
    "<Character Id='1' Species='Hero' Alias='Tom' OrgXPosition='100' OrgYPosition='50' XSize='80'/>"
    "</CharacterCluster><NpcCluster/><ObjectCluster/></Resource>"
    "<VariableCluster><Variable Id='1' Alias='a'/><Variable Id='2' Alias='b' SourceId='4'/>"
    "<Variable Id='3' Alias='c'/></VariableCluster></SpaceInfo>";

// Every record kind the writer writes, with names that need escaping where the format escapes
// them, and variables stored out of Id order.
const char kRich[] =
    "<SpaceInfo>\n"
    "<Resource StyleAlias='Fancy' RenderMethod='pencil' ShadowMethod='mirror' SpaceWidth='800' "
    "SpaceHeight='600'>\n"
    "<AppCluster Alias='Stagecaster App'><Attr Id='1' Alias='score' InitValue='0' MinValue='0' "
    "MaxValue='99'/>"
    "</AppCluster>\n"
    "<FullScreen XSize='1280' YSize='720' ColorBit='32'/>\n"
    "<Back Id='3' MapType='NORMAL_VER1' Species='&lt;set&gt;' Alias='Tom&apos;s &quot;room&quot; &amp; hall' "
    "FileUrl='rooms/a&amp;b.x' XPosition='1.5' Show='true'/>\n"
    "<CharacterCluster>\n"
    "<CharacterSpecies Alias='Hero' SensorRadius='3.25'><AliasTagInfo FontName='Sans' FontSize='11' "
    "FontBold='true' "
    "Show='false' Align='1' FontColor='16711935' YPosition='-20' XPosition='-40' YSize='0' XSize='40'/>"
    "<Attr Id='1' Alias='a &amp; &lt;b&gt; &apos;c&apos; &quot;d&quot;' InitValue='3' MinValue='0' "
    "MaxValue='9'/>"
    "<Attr Id='2' Alias='mp' InitValue='4' MinValue='0' MaxValue='8'/></CharacterSpecies>\n"
    "<Character Id='1' Species='Hero' Alias='Jim &lt;the&gt; &quot;brave&quot; &amp; &apos;bold&apos;' "
    "FileUrl='chars/jim.cha' OrgXPosition='120' OrgYPosition='45' OrgZPosition='10' XSize='50' YSize='60' "
    "ZSize='70' XRotate='1' YRotate='2' ZRotate='3' Show='true'/>\n"
    "<Character Id='6' Species='Hero' Alias='Ann' SpaceItem='false' Show='false'/>\n"
    "</CharacterCluster>\n"
    "<NpcCluster><NpcSpecies Alias='Guard' SensorRadius='1'><Attr Id='5' Alias='rank' InitValue='2' "
    "MinValue='1' "
    "MaxValue='3'/></NpcSpecies><NPC Id='2' Species='Guard' Alias='g&amp;g' FileUrl='npc/g.cha' "
    "OrgXPosition='-5'/>"
    "</NpcCluster>\n"
    "<ObjectCluster><ObjectSpecies Alias='Sword'><AliasTagInfo FontName='Serif'/>"
    "<Attr Id='2' Alias='dmg' InitValue='7' MinValue='1' MaxValue='20'/></ObjectSpecies>"
    "<ObjectFunctionAttr Species='Sword' Type='1' GunShot='1.5' AccuracyType='2' AccuracyParam='0.25' "
    "BuckType='3' "
    "BuckParam='4.5' ChangeValue='-6' MultiPlayer='true'><ParentAttr Type='1' Species='Hero' AttrID='1'/>"
    "<ParentAttr Type='0' Species='Guard' AttrID='5'/></ObjectFunctionAttr>"
    "<ObjectSpecies Alias='Shield'/>"
    "<Object Id='9' Species='Sword' Alias='blade' FileUrl='obj/s.x' Show='false'/>"
    "<Object Id='4' Species='Shield' Alias='&gt;guard&lt;'/></ObjectCluster>\n"
    "</Resource>\n"
    "<MiniMeInfo Show='false' XPosition='10' YPosition='20' XSize='2' YSize='3' ZSize='4'/>\n"
    "<VariableCluster><Variable Id='5' Alias='five' SourceId='1' ParentId='2' TargetType='t' Species='s' "
    "AniUrl='u'/><Variable Id='2' Alias='two'/></VariableCluster>\n"
    "</SpaceInfo>\n";

} // namespace

TEST_F(ScriptSession, WrittenScriptReadsBackIntoTheSameScript) {
    Write("rich.xml", kRich);
    Session s = Container("create\nresetview rich.xml\ngetscript first.xml\nclearview\ngetscript\n");
    ASSERT_EQ(s.status, 0) << s.err;
    // The written script holds one-shot start-up definitions; a new control reading it drops them
    // at its first tick with nothing left to run, so that what it writes is what it read.
    Session back = Container("create\nshow\nresetview first.xml\ntick 1\ngetscript second.xml\n");
    ASSERT_EQ(back.status, 0) << back.err;
    const std::string first = Read("first.xml"), second = Read("second.xml");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(second, first);

    // Escaped on the way out where the format escapes (decoded on the way in, or the second
    // text would escape twice).
    for (const char *part :
         {"Species='&lt;set&gt;' Alias='Tom&apos;s &quot;room&quot; &amp; hall' FileUrl='rooms/a&amp;b.x'",
          "Alias='Jim &lt;the&gt; &quot;brave&quot; &amp; &apos;bold&apos;'",
          "<Attr Id='1' Alias='a &amp; &lt;b&gt; &apos;c&apos; &quot;d&quot;' InitValue='3'",
          "<NPC Id='2' Species='Guard' Alias='g&amp;g'", "Alias='&gt;guard&lt;'"})
        EXPECT_NE(first.find(part), std::string::npos) << part;
    // Every record kind made it through.
    for (const char *part :
         {"<AliasTagInfo FontName='Sans' FontSize='11' FontBold='true' Show='false' Align='1' "
          "FontColor='16711935' "
          "YPosition='-20' XPosition='-40' YSize='0' XSize='40'></AliasTagInfo>",
          "<ObjectFunctionAttr Species='Sword' Type='1' GunShot='1.500000' AccuracyType='2' "
          "AccuracyParam='0.250000' "
          "BuckType='3' BuckParam='4.500000' ChangeValue='-6' MultiPlayer='true'><ParentAttr Type='0' "
          "Species='Guard' AttrID='5'></ParentAttr><ParentAttr Type='1' Species='Hero' "
          "AttrID='1'></ParentAttr>"
          "</ObjectFunctionAttr>",
          "<ObjectSpecies Alias='Shield' SensorRadius='0.000000'>",
          "<Character Id='6' Species='Hero' Alias='Ann' SpaceItem='false'",
          "<Object Id='9' Species='Sword' Alias='blade' SpaceItem='true' FileUrl='obj/s.x'",
          "<MiniMeInfo Show='false' XPosition='10.000000' YPosition='20.000000' ZPosition='-101.500000' "
          "XSize='2.000000' YSize='3.000000' ZSize='4.000000'>",
          "<Variable Id='5' Alias='five' SourceId='1' ParentId='2' TargetType='t' Species='s' "
          "AniUrl='u'></Variable>"
          "<Variable Id='2' Alias='two' SourceId='0' ParentId='0' TargetType='' Species='' "
          "AniUrl=''></Variable>"
          // Above the largest Id, not the last one's: reading back keeps variable 5.
          "<Variable Id='-6' ",
          "<Event Id='6' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START' "
          "ParamType='APP_VARIABLE'>\r\n<Animation Method='LoadItem' TargetStyle='Object' TargetId='4' "})
        EXPECT_NE(first.find(part), std::string::npos) << part;
    EXPECT_EQ(Count(first, "<Event "), 6u); // the Back and five items

    // The emptied space wrote nothing and reported nothing; each written one reported all six
    // items, the Back last.
    const std::vector<std::string> results = s.Results();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[2], "");
    const std::vector<std::string> reports = s.SpaceActions();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_FALSE(back.SpaceActions().empty());
    EXPECT_EQ(back.SpaceActions().back(), reports[0]);
    EXPECT_EQ(reports[0],
              "<FromSpaceEvent><Resource>\\r\\n"
              "<Character Id='1' XPosition='120.000000' YPosition='45.000000' ZPosition='10.000000' />\\r\\n"
              "<Character Id='6' XPosition='0.000000' YPosition='0.000000' ZPosition='0.000000' />\\r\\n"
              "<NPC Id='2' XPosition='-5.000000' YPosition='0.000000' ZPosition='0.000000' />\\r\\n"
              "<Object Id='9' XPosition='0.000000' YPosition='0.000000' ZPosition='0.000000' />\\r\\n"
              "<Object Id='4' XPosition='0.000000' YPosition='0.000000' ZPosition='0.000000' />\\r\\n"
              "<Back Id='3' XPosition='1.500000' YPosition='0.000000' ZPosition='0.000000' />\\r\\n"
              "</Resource></FromSpaceEvent>");
}

TEST_F(ScriptSession, BadScriptsLeaveTheSpaceConsistentAndTheControlRunning) {
    Write("base.xml", kBase);
    Session s =
        Container("create\nshow\nresetview base.xml\ngetscript before.xml\n"
                  // Wrong nesting and a truncated text: nothing of them is applied.
                  "resetview-text <SpaceInfo><Resource><Character Id='1' "
                  "Alias='X'></Resource></Character></SpaceInfo>\n"
                  "resetview-text <SpaceInfo><VariableCluster><Variable Id='-1'/>\n"
                  // Unknown elements and attributes are passed over.
                  "resetview-text <SpaceInfo><Bogus Id='1' Alias='x'><Thing/></Bogus><Resource Colour='red'/>"
                  "<MiniMe Show='false'/></SpaceInfo>\n"
                  // Counts far beyond any list remove nothing.
                  "resetview-text <SpaceInfo><CharacterSpecies Alias='Hero'><Attr "
                  "Id='-99999999999'/></CharacterSpecies>"
                  "<AppCluster Alias='Stagecaster App'><Attr Id='-1000000'/></AppCluster>"
                  "<VariableCluster><Variable Id='-2147483648'/></VariableCluster></SpaceInfo>\n"
                  "getscript after.xml\n"
                  // A design size that does not parse reads as 0 and frames still run.
                  "resetview-text <SpaceInfo><Resource SpaceWidth='wide' SpaceHeight=''/></SpaceInfo>\n"
                  "tick 3\n"
                  "getscript\n");
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(Read("after.xml"), Read("before.xml"));
    const std::vector<std::string> results = s.Results();
    ASSERT_EQ(results.size(), 9u);
    EXPECT_EQ(results[2].rfind("[Lines:", 0), 0u) << results[2];
    EXPECT_NE(results[2].find(" load=0"), std::string::npos);
    EXPECT_EQ(results[3].rfind("[Lines:", 0), 0u) << results[3];
    EXPECT_EQ(results[4], "SUCCESS! load=1");
    EXPECT_EQ(results[5], "SUCCESS! load=1");
    EXPECT_NE(results[8].find("SpaceWidth='0' SpaceHeight='0'"), std::string::npos) << results[8];
    EXPECT_NE(results[8].find("<Character Id='1' Species='Hero' Alias='Tom'"), std::string::npos);
}

TEST_F(ScriptSession, ALargeScriptReadsAndWritesWhole) {
    // Many items in one cluster: every one is read, reported and written.
    std::string script = "<SpaceInfo><Resource><Back Id='1'/><ObjectCluster>";
    for (int i = 1; i <= 2000; ++i)
        script += "<Object Id='" + std::to_string(i) + "' Alias='o" + std::to_string(i) + "'/>";
    script += "</ObjectCluster></Resource></SpaceInfo>";
    Write("large.xml", script);
    Session s = Container("resetview large.xml\ngetscript large-out.xml\n");
    ASSERT_EQ(s.status, 0) << s.err;
    const std::string out = Read("large-out.xml");
    EXPECT_EQ(Count(out, "<Object Id="), 2000u);
    EXPECT_NE(out.find("<Object Id='2000' Species='' Alias='o2000'"), std::string::npos);
    EXPECT_NE(out.find("<Event Id='2001' SubId='1'"), std::string::npos);
    ASSERT_EQ(s.SpaceActions().size(), 1u);
    EXPECT_EQ(Count(s.SpaceActions()[0], "<Object Id="), 2000u);
}

namespace {

// Every open of anything in a folder (the folder itself included) while the watch lives.
class OpenWatch {
public:
    explicit OpenWatch(const fs::path &folder) : fd_(inotify_init1(IN_NONBLOCK)) {
        if (fd_ >= 0)
            inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() {
        if (fd_ >= 0)
            close(fd_);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;
    bool Watching() const { return fd_ >= 0; }
    // The names opened since the watch began ("." for the folder itself).
    std::vector<std::string> Opened() {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;)
            for (char *at = buffer; at < buffer + got;) {
                const auto *e = reinterpret_cast<const inotify_event *>(at);
                names.push_back(e->len && e->name[0] ? e->name : ".");
                at += sizeof(inotify_event) + e->len;
            }
        return names;
    }

private:
    int fd_;
};

std::string Utf16(const std::string &ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii)
        out += c, out += '\0';
    return out;
}

std::string Le32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// A BMP whose header claims INT_MIN x INT_MIN pixels of 65535 bits: its row arithmetic overflows.
std::string OverflowingBmp() {
    std::string d = "BM" + Le32(70) + Le32(0) + Le32(54) + Le32(40) + Le32(0x80000000u) + Le32(0x80000000u);
    d += std::string("\x01\x00\xFF\xFF", 4) + std::string(40, '\0');
    return d;
}

// A PFM of two pixels, the first not a number in every channel.
std::string NotANumberPfm() {
    std::string d = "PF\n2 1\n-1.0\n";
    for (int i = 0; i < 3; ++i)
        d += std::string("\x00\x00\xC0\x7F", 4); // quiet NaN
    for (int i = 0; i < 3; ++i)
        d += std::string("\x00\x00\x80\x3F", 4); // 1.0
    return d;
}

// A PNG header claiming 16384 x 16384 RGBA pixels, with four bytes of image data.
std::string HugePng() {
    std::string d = "\x89PNG\r\n\x1A\n";
    d += std::string("\x00\x00\x00\x0DIHDR\x00\x00\x40\x00\x00\x00\x40\x00\x08\x06\x00\x00\x00", 21);
    d += std::string(4, '\0'); // CRC, not checked before the size is
    d += std::string("\x00\x00\x00\x02IDAT\x78\x9C\x00\x00\x00\x00", 14);
    return d;
}

// An event definition read at once, whose single action loads the texture animation `url`.
std::string TextureAction(const std::string &url) {
    return "<SpaceInfo><ResourceEvent><Event Id='5' SubId='1' SourceStyle='App' SourceId='-1' "
           "Flag='ON_START'>"
           "<Animation AnimationId='1' Method='LoadTextureAnimation' TargetStyle='Back' TargetId='1' "
           "TextureUrl='" +
           url + "'/></Event></ResourceEvent></SpaceInfo>";
}

struct BadInputCase {
    const char *name;
    std::vector<std::pair<std::string, std::string>> files; // written into the session folder first
    std::string commands; // run after the base space is read and its script saved
    std::string result;   // how the bad command's result begins ("" when it has none)
    std::string resultEnd = "";
    std::string error = "";                  // part of the container's error output ("" when none)
    bool unchanged = true;                   // the space writes the same script afterwards
    std::vector<std::string> untouched = {}; // folders nothing may open during the session
    std::vector<std::string> absent = {};    // texts the script written afterwards must not hold
};

} // namespace

// Hostile input through the host's interface: each gives a clear answer (a message, a refusal
// or an error from the container), the control goes on drawing frames, and a refused input
// leaves the space as it was. Under the sanitizers nothing may overflow, leak or cast out of range.
TEST_F(ScriptSession, HostileInputIsRefusedAndLeavesTheSpaceAsItWas) {
    Write("base.xml", kBase);
    const std::string root = dir.string();
    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += "<a>";
    for (int i = 0; i < 100000; ++i)
        nested += "</a>";
    const std::string tooLong = "<SpaceInfo><Resource><Back Id='1' Alias='" + std::string(64u << 20, 'x') +
                                "'/></Resource></SpaceInfo>";
    // With the two items the base space holds, one more than the space may take.
    std::string manyItems = "<SpaceInfo><Resource><ObjectCluster>";
    for (int i = 1; i <= 99999; ++i)
        manyItems += "<Object Id='" + std::to_string(i) + "'/>";
    manyItems += "</ObjectCluster></Resource></SpaceInfo>";
    const std::string outsideScript =
        Utf16("<SpaceInfo><Resource><Back Id='1' Alias='outside'/></Resource></SpaceInfo>");
    const std::string outsideAnim =
        Utf16("<TextureAnimation Size='100'><TextureItem FileUrl='a.bmp'/></TextureAnimation>");

    const std::vector<BadInputCase> cases = {
        {"deeply nested XML",
         {{"nested.xml", "<SpaceInfo>" + nested + "</SpaceInfo>"}},
         "resetview nested.xml\n",
         "[Lines:1, Cols:",
         " load=0"},
        {"huge and negative name-tag font sizes are clamped",
         {},
         "resetview-text <SpaceInfo><CharacterCluster><CharacterSpecies Alias='Hero'><AliasTagInfo "
         "FontSize='2147483647'/></CharacterSpecies></CharacterCluster></SpaceInfo>\ntick 2\n"
         "resetview-text <SpaceInfo><CharacterCluster><CharacterSpecies Alias='Hero'><AliasTagInfo "
         "FontSize='-2147483648'/></CharacterSpecies><Character Id='2' Species='Hero' Alias='Ann' "
         "Show='true'/></CharacterCluster></SpaceInfo>\n",
         "SUCCESS! load=1",
         "",
         "",
         false},
        {"a style alias that leaves the resource folder",
         {{"elsewhere/Lib/next.xml", outsideScript}},
         "resetview-text <SpaceInfo><Resource StyleAlias='../elsewhere'/></SpaceInfo>\n"
         "resetview-text <SpaceInfo><Resource StyleAlias='/tmp'/></SpaceInfo>\n",
         "SUCCESS! load=1",
         "",
         "",
         true,
         {"elsewhere", "elsewhere/Lib"}},
        {"a LoadSpace under a style alias that leaves the resource folder",
         {{"elsewhere/Lib/next.xml", outsideScript}, {"Resource/S/Lib/other.xml", outsideScript}},
         "echo on\nresetview-text <SpaceInfo><Resource StyleAlias='../elsewhere'/><ResourceEvent><Event "
         "Id='5' SubId='1' "
         "SourceStyle='App' SourceId='-1' Flag='ON_START'><Animation AnimationId='1' Method='LoadSpace' "
         "TargetStyle='App' MainParam='next.xml'/></Event></ResourceEvent></SpaceInfo>\n"
         "enableevent 1\ntick 5\n",
         "SUCCESS! load=1",
         "",
         "",
         false,
         {"elsewhere", "elsewhere/Lib"},
         {"outside", "elsewhere"}},
        {"a texture animation outside the style folder",
         {{"outside/anim.xml", outsideAnim}, {"outside/a.bmp", OverflowingBmp()}},
         "resetview-text " + TextureAction("outside\\anim.xml") + "\nresetview-text " +
             TextureAction(root + "/outside/anim.xml") + "\nresetview-text " +
             TextureAction("Resource\\S\\..\\..\\outside\\anim.xml") + "\n",
         "SUCCESS! load=1",
         "",
         "",
         false,
         {"outside"}},
        {"texture animation images outside the style folder",
         {{"outside/a.bmp", OverflowingBmp()},
          {"Resource/S/Texture/climb.xml",
           Utf16("<TextureAnimation><TextureItem FileUrl='..\\..\\outside\\a.bmp'/><TextureItem FileUrl='" +
                 root + "/outside/a.bmp'/></TextureAnimation>")}},
         "resetview-text " + TextureAction("Resource\\S\\Texture\\climb.xml") + "\n",
         "SUCCESS! load=1",
         "",
         "",
         false,
         {"outside"}},
        {"overlong UTF-8 in a script file",
         {{"overlong.xml",
           "<SpaceInfo><Resource StyleAlias='\xC0\xAE\xC0\xAE'/><CharacterCluster><Character Id='1' "
           "Alias='\xC0\x80Tom'/></CharacterCluster></SpaceInfo>"}},
         "resetview overlong.xml\n",
         "",
         "",
         "cannot read overlong.xml (not valid UTF-8 at byte 33)"},
        {"overlong UTF-8 in a script line",
         {},
         "resetview-text <SpaceInfo><Resource StyleAlias='\xE0\x80\xAE'/></SpaceInfo>\n",
         "",
         "",
         "resetview-text: not valid UTF-8 at byte 33"},
        {"a script longer than one script may be",
         {{"long.xml", tooLong}},
         "resetview long.xml\n",
         "SCRIPT TOO LARGE! (" + std::to_string(tooLong.size()) + " characters, at most 67108864) load=0"},
        {"a script with more items than the space may hold",
         {{"many.xml", manyItems}},
         "resetview many.xml\n",
         "SCRIPT TOO LARGE! (100001 items, at most 100000) load=0"},
        {"getscript to a file that cannot be written",
         {},
         "getscript base.xml/out.xml\n",
         "",
         "",
         "getscript: cannot write base.xml/out.xml"},
        {"crafted BMP, PFM and PNG images in a texture animation",
         {{"Resource/S/Texture/Img/overflow.bmp", OverflowingBmp()},
          {"Resource/S/Texture/Img/nan.pfm", NotANumberPfm()},
          {"Resource/S/Texture/Img/huge.png", HugePng()},
          {"Resource/S/Texture/crafted.xml",
           Utf16(
               "<TextureAnimation Size='100' Loop='true'><TextureItem FileUrl='Texture\\Img\\overflow.bmp'/>"
               "<TextureItem FileUrl='Texture\\Img\\nan.pfm'/><TextureItem "
               "FileUrl='Texture\\Img\\huge.png'/></TextureAnimation>")}},
         "resetview-text " + TextureAction("Resource\\S\\Texture\\crafted.xml") + "\n",
         "SUCCESS! load=1",
         "",
         "",
         false},
    };

    for (const BadInputCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &[name, bytes] : c.files) {
            fs::create_directories((dir / name).parent_path());
            std::ofstream(dir / name, std::ios::binary) << bytes;
        }
        std::vector<std::unique_ptr<OpenWatch>> watches;
        for (const std::string &folder : c.untouched) {
            watches.push_back(std::make_unique<OpenWatch>(dir / folder));
            ASSERT_TRUE(watches.back()->Watching()) << folder;
        }
        fs::remove(dir / "before.xml");
        fs::remove(dir / "after.xml");
        Session s = Container("create\nshow\nresetview base.xml\ngetscript before.xml\n" + c.commands +
                              "tick 3\ngetscript after.xml\n");
        if (c.error.empty()) {
            EXPECT_EQ(s.status, 0) << s.err;
        } else {
            EXPECT_EQ(s.status, 1);
            EXPECT_NE(s.err.find(c.error), std::string::npos) << s.err;
        }
        const std::vector<std::string> results = s.Results();
        ASSERT_GE(results.size(), 3u) << s.err;
        EXPECT_EQ(results[0], "SUCCESS! load=1");
        if (!c.result.empty()) {
            EXPECT_EQ(results[2].rfind(c.result, 0), 0u) << results[2].substr(0, 200);
            EXPECT_TRUE(results[2].size() >= c.resultEnd.size() &&
                        results[2].compare(results[2].size() - c.resultEnd.size(), std::string::npos,
                                           c.resultEnd) == 0)
                << results[2].substr(0, 200);
        }
        // The control went on: its frames ran and it wrote its script at the end.
        EXPECT_EQ(results.back().rfind("saved ", 0), 0u) << results.back();
        const std::string before = Read("before.xml"), after = Read("after.xml");
        ASSERT_FALSE(before.empty());
        ASSERT_FALSE(after.empty());
        if (c.unchanged) {
            EXPECT_EQ(after, before);
        }
        for (const std::string &text : c.absent)
            EXPECT_EQ(after.find(text), std::string::npos) << text;
        for (size_t i = 0; i < watches.size(); ++i)
            EXPECT_EQ(watches[i]->Opened(), std::vector<std::string>()) << c.untouched[i];
    }
}

namespace {

// The cheapest elements that make items: kind elements with the Ids first..last.
std::string Items(const char *kind, int first, int last) {
    std::string out;
    out.reserve(static_cast<size_t>(last - first + 1) * 24);
    for (int id = first; id <= last; ++id)
        out += std::string("<") + kind + " Id='" + std::to_string(id) + "'/>";
    return out;
}

std::string InSpace(const std::string &body) {
    return "<SpaceInfo><Resource>" + body + "</Resource></SpaceInfo>";
}

// The method results and message boxes of a session, in order.
std::vector<std::string> Answers(const Session &s) {
    std::vector<std::string> out;
    for (const std::string &line : s.lines)
        if (line.rfind("result: ", 0) == 0 || line.rfind("messagebox ", 0) == 0)
            out.push_back(line.substr(0, 200));
    return out;
}

const char kItemBox[] =
    "messagebox Stagecaster: The space script is not loaded: the space would hold more items "
    "than it may (";

} // namespace

// The item limit holds for the space as a whole: scripts that each hold fewer items than the
// limit are refused once the space would hold more, Ids the space holds already and Ids that
// repeat count once, and a refused script is reported in a message box and changes nothing, so
// that the space never holds more than its own written script may bring back.
TEST_F(ScriptSession, TheItemLimitHoldsForTheWholeSpace) {
    struct Step {
        const char *name;
        std::string script;
        std::string result; // the answer; a refusal is preceded by its message box
    };
    const std::string refused101 = "SCRIPT TOO LARGE! (100001 items, at most 100000) load=0";
    const std::vector<Step> steps = {
        {"a Back and 59,999 Objects", InSpace("<Back Id='1'/>" + Items("Object", 1, 59999)),
         "SUCCESS! load=1"},
        {"40,001 new Objects, each script under the limit", InSpace(Items("Object", 60000, 100000)),
         refused101},
        {"the 59,999 Objects again with 40,000 new ones", InSpace(Items("Object", 1, 99999)),
         "SUCCESS! load=1"},
        {"an Id the space holds, given twice", InSpace(Items("Object", 5, 5) + Items("Object", 5, 5)),
         "SUCCESS! load=1"},
        {"a Back with Id 0 and an Object without an Id", InSpace("<Back Id='0'/><Object Alias='none'/>"),
         "SUCCESS! load=1"},
        {"one new Object", InSpace(Items("Object", 100000, 100000)), refused101},
        {"a Character with an Id the Objects use", InSpace(Items("Character", 1, 1)), refused101},
        {"a second Back", InSpace("<Back Id='2'/>"), refused101},
        {"a refused script changes nothing else either",
         "<SpaceInfo><Resource RenderMethod='cartoon'><Object Id='100000' "
         "Alias='late'/></Resource></SpaceInfo>",
         refused101},
    };
    std::string commands = "create\n";
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::string name = "step" + std::to_string(i) + ".xml";
        Write(name, steps[i].script);
        commands += "resetview " + name + "\n";
    }
    // What the space holds afterwards: the small fragment's render method is not among it.
    commands += "resetview-text <SpaceInfo><Resource ShadowMethod='mirror'/></SpaceInfo>\n";
    Session s = Container(commands);
    ASSERT_EQ(s.status, 0) << s.err;
    const std::vector<std::string> answers = Answers(s);
    size_t at = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_LT(at, answers.size());
        if (step.result.rfind("SCRIPT TOO LARGE!", 0) == 0) {
            EXPECT_EQ(answers[at].rfind(kItemBox, 0), 0u) << answers[at];
            ++at;
            ASSERT_LT(at, answers.size());
        }
        EXPECT_EQ(answers[at], "result: " + step.result);
        ++at;
    }
    ASSERT_EQ(answers.size(), at + 1);
    EXPECT_EQ(answers[at], "result: SUCCESS! load=1");
}

// A text the host gives that is longer than a script may be is refused before it is copied or
// parsed, through both entries, and told in a message box; the space's own script is read again
// at the end of play even when it is longer than a host's may be (the whole script play mode
// keeps also holds each action's size and rotation, which the script for hosts leaves out).
TEST_F(ScriptSession, OverlongScriptsAreRefusedBeforeTheyAreRead) {
    const size_t limit = size_t{64} << 20;
    // Not XML at all: a parse would answer with its position.
    Write("long.txt", std::string(limit + 1, '<'));
    Write("base.xml", kBase);
    // A Back and a definition of five actions: the Back's alias is made as long as leaves the
    // script for hosts 10 characters under the limit, the whole script longer than it.
    std::string actions;
    for (int i = 0; i < 5; ++i)
        actions += "<Animation Method='Move' TargetStyle='Object' TargetId='1'/>";
    Write("second.xml", "<SpaceInfo><ResourceEvent><Event Id='1' SubId='1' SourceStyle='Object' SourceId='1' "
                        "Flag='EVENT_CLICK'>" +
                            actions + "</Event></ResourceEvent></SpaceInfo>");
    Write("first.xml", InSpace("<Back Id='1' Alias=''/>"));
    Session measure = Container("create\nresetview base.xml\nclearview\nresetview first.xml\nresetview "
                                "second.xml\ngetscript measured.xml\n");
    ASSERT_EQ(measure.status, 0) << measure.err;
    const size_t unnamed = Read("measured.xml").size();
    ASSERT_LT(unnamed, limit);
    Write("first.xml", InSpace("<Back Id='1' Alias='" + std::string(limit - 10 - unnamed, 'a') + "'/>"));
    const std::string longBox =
        "messagebox Stagecaster: The space script is not loaded: the text is longer than a "
        "script may be (" +
        std::to_string(limit + 1) + " characters, at most " + std::to_string(limit) + ").";
    const std::string longAnswer = "result: SCRIPT TOO LARGE! (" + std::to_string(limit + 1) +
                                   " characters, at most " + std::to_string(limit) + ") load=0";
    struct Case {
        const char *name;
        std::string commands; // run after the base space is read and its script saved
        std::vector<std::string> answers;
        bool unchanged; // the space writes the same script afterwards
    };
    const std::vector<Case> cases = {
        {"ResetView", "resetview long.txt\n", {longBox, longAnswer}, true},
        {"SetView of a new control", "destroyview\nsetview long.txt\n", {longBox, longAnswer}, false},
        {"the end of play reads the space's own long script again",
         "clearview\nresetview first.xml\nresetview second.xml\ngetscript before.xml\nenableevent 1\ntick 2\n"
         "enableevent 0\n",
         {"result: SUCCESS! load=1", "result: SUCCESS! load=1"},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "before.xml");
        fs::remove(dir / "after.xml");
        Session s = Container("create\nresetview base.xml\ngetscript before.xml\n" + c.commands +
                              "getscript after.xml\n");
        ASSERT_EQ(s.status, 0) << s.err;
        std::vector<std::string> answers = Answers(s);
        ASSERT_GE(answers.size(), 3u);
        EXPECT_EQ(answers.front(), "result: SUCCESS! load=1");
        EXPECT_EQ(answers[1].rfind("result: saved ", 0), 0u) << answers[1];
        EXPECT_EQ(answers.back().rfind("result: saved ", 0), 0u) << answers.back();
        // What the commands answered, the scripts saved on the way left out.
        std::vector<std::string> middle;
        for (size_t i = 2; i + 1 < answers.size(); ++i)
            if (answers[i].rfind("result: saved ", 0) != 0)
                middle.push_back(answers[i]);
        EXPECT_EQ(middle, c.answers);
        const std::string before = Read("before.xml"), after = Read("after.xml");
        if (c.unchanged) {
            ASSERT_FALSE(before.empty());
            EXPECT_TRUE(after == before)
                << after.size() << " characters written after, " << before.size() << " before";
        } else {
            EXPECT_TRUE(after.empty()) << after.substr(0, 200);
        }
    }
}

// Two fragments, each well under the limit, after which the space would write more than a script
// may be: the second is refused with a message box and load 0 and the space writes the same
// script as before it, through the control as a host reaches it.
TEST_F(ScriptSession, AFragmentAfterWhichTheWrittenScriptIsTooLongIsRefused) {
    const size_t limit = size_t{64} << 20;
    const std::string half(limit / 2, 'a');
    Write("first.xml", InSpace("<Back Id='1' Alias='" + half + "'/>"));
    Write("second.xml", InSpace("<Object Id='1' Alias='" + half + "'/>"));
    Session s = Container("create\nresetview first.xml\ngetscript before.xml\nresetview second.xml\n"
                          "getscript after.xml\n");
    ASSERT_EQ(s.status, 0) << s.err;
    const std::vector<std::string> answers = Answers(s);
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(answers[0], "result: SUCCESS! load=1");
    const std::string box = "messagebox Stagecaster: The space script is not loaded: the space would write a "
                            "longer script than it may read (";
    EXPECT_EQ(answers[2].rfind(box, 0), 0u) << answers[2];
    EXPECT_EQ(answers[3].rfind("result: SCRIPT TOO LARGE! (", 0), 0u) << answers[3];
    const std::string end = " characters written, at most " + std::to_string(limit) + ") load=0";
    EXPECT_EQ(answers[3].compare(answers[3].size() - end.size(), end.size(), end), 0) << answers[3];
    const std::string before = Read("before.xml"), after = Read("after.xml");
    ASSERT_GT(before.size(), half.size());
    EXPECT_TRUE(after == before) << after.size() << " characters written after, " << before.size() << " before";
}

// A session's registry folder goes with it: SC_REGISTRY_DIR names what it named before.
TEST(ContainerSessionEnvironment, TheRegistryFolderIsGivenBack) {
    sc::testing::ScopedEnv before("SC_REGISTRY_DIR", "/registry-of-the-test-run");
    sc::testing::ExpectFixtureKeepsEnvironment<sc::testing::ContainerSession>({"SC_REGISTRY_DIR"});
}
