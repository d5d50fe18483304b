// The host's dialogs and messages, and scenes read through Assimp.
#include "../src/scene_textures.h"

#include <maxsdk/max.h>
#include <maxsdk/scene.h>
#include <maxsdk/skin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>

using sc::maxsdk::Scene;

namespace {

class TempDir {
public:
    TempDir() {
        std::string base = (std::filesystem::temp_directory_path() / "maxsdk-test-XXXXXX").string();
        if (!mkdtemp(base.data()))
            throw std::runtime_error("mkdtemp");
        path_ = base;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string Write(const std::string &name, const std::string &text) const {
        std::string p = (path_ / name).string();
        std::ofstream(p) << text;
        return p;
    }

private:
    std::filesystem::path path_;
};

std::vector<std::string> g_log;

INT_PTR RecordingProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_log.push_back(std::to_string(msg) + ":" + std::to_string(wParam));
    if (msg == WM_INITDIALOG) {
        EXPECT_EQ(lParam, 42);
        SetDlgItemTextA(dlg, 7, "init");
    }
    if (msg == WM_COMMAND && wParam == 5) {
        char buf[16];
        GetDlgItemTextA(dlg, 7, buf, sizeof(buf));
        g_log.push_back(buf);
        EndDialog(dlg, 9);
    }
    if (msg == WM_CLOSE)
        EndDialog(dlg, 0);
    return FALSE;
}

const std::string kModels = "/usr/share/assimp/models/";

} // namespace

TEST(Dialogs, RunTheProcedureAgainstPreparedAnswers) {
    g_log.clear();
    sc::maxsdk::SetDialogAnswers({{{7, "typed"}}, 5});
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(101), nullptr, RecordingProc, 42), 9);
    EXPECT_EQ(g_log, (std::vector<std::string>{"272:0", "273:5", "typed"}));
    // Without a button the dialog is closed.
    g_log.clear();
    sc::maxsdk::SetDialogAnswers({});
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(101), nullptr, RecordingProc, 42), 0);
    EXPECT_EQ(g_log.back(), "16:0");
    sc::maxsdk::SetDialogAnswers({});
}

TEST(Dialogs, ItemTextAsUnsignedInteger) {
    struct Case {
        const char *text;
        BOOL ok;
        UINT value;
    };
    const Case cases[] = {{"100", TRUE, 100},      {" 42 ", TRUE, 42}, {"", FALSE, 0},
                          {"12a", FALSE, 0},       {"-5", FALSE, 0},   {"4294967295", TRUE, 4294967295u},
                          {"4294967296", FALSE, 0}};
    for (const Case &c : cases) {
        sc::maxsdk::SetDialogAnswers({{{1, c.text}}, 2});
        static const Case *current;
        current = &c;
        DialogBoxParamA(
            nullptr, nullptr, nullptr,
            [](HWND dlg, UINT msg, WPARAM, LPARAM) -> INT_PTR {
                if (msg == WM_COMMAND) {
                    BOOL ok = -1;
                    UINT v = GetDlgItemInt(dlg, 1, &ok, FALSE);
                    EXPECT_EQ(ok, current->ok) << current->text;
                    if (ok) {
                        EXPECT_EQ(v, current->value) << current->text;
                    }
                    EndDialog(dlg, 1);
                }
                return FALSE;
            },
            0);
    }
    sc::maxsdk::SetDialogAnswers({});
}

TEST(Messages, GoToTheSink) {
    std::vector<std::string> seen;
    sc::maxsdk::SetMessageSink(
        [&](const std::string &t, const std::string &c) { seen.push_back(c + "|" + t); });
    MessageBoxA(nullptr, "hello", nullptr, MB_OK);
    MessageBoxA(nullptr, "x", "Cap", MB_OK);
    sc::maxsdk::SetMessageSink(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"|hello", "Cap|x"}));
}

TEST(AssimpScene, PointsAndNodeTransformsBecomeZUp) {
    TempDir dir;
    // Y-up (x, y, z) becomes Z-up (x, -z, y); vertices at one position are shared while their
    // texture vertices stay apart.
    std::string obj = dir.Write("t.obj", "v 1 2 3\nv 2 2 3\nv 2 3 3\nv 1 3 3\n"
                                         "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\n"
                                         "f 1/1 2/2 3/3\nf 1/5 3/3 4/4\n");
    std::string error;
    auto scene = sc::maxsdk::LoadScene(obj, &error);
    ASSERT_TRUE(scene) << error;
    INode *mesh = nullptr;
    for (INode *n : scene->AllNodes())
        if (n->GetObjectRef() && n->GetObjectRef()->ClassID() == TRIOBJ_CLASS_ID)
            mesh = n;
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->GetMtl(), nullptr); // Assimp's default material
    Mesh &m = static_cast<TriObject *>(mesh->GetObjectRef())->mesh;
    ASSERT_EQ(m.getNumVerts(), 4);
    EXPECT_EQ(m.verts[0], Point3(1, -3, 2));
    EXPECT_EQ(m.getNumTVerts(), 5);
    ASSERT_EQ(m.getNumFaces(), 2);
    EXPECT_EQ(m.faces[0].v[0], m.faces[1].v[0]);
    EXPECT_NE(m.tvFace[0].t[0], m.tvFace[1].t[0]);

    std::string gltf = dir.Write("n.gltf", R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
      "cameras":[{"type":"perspective","perspective":{"yfov":0.5,"znear":0.1,"aspectRatio":1.0}}],
      "nodes":[{"name":"Parent","translation":[1,2,3],"children":[1]},
               {"name":"Cam","camera":0,"translation":[0,0,0]}]})");
    auto cams = sc::maxsdk::LoadScene(gltf, &error);
    ASSERT_TRUE(cams) << error;
    INode *cam = cams->FindNode("Cam");
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->GetNodeTM(0).GetTrans(), Point3(1, -3, 2));
    ASSERT_NE(cam->GetTarget(), nullptr);
    // glTF cameras look down -Z (Y-up), which is +Y here.
    Point3 dir3 = cam->GetTarget()->GetNodeTM(0).GetTrans() - cam->GetNodeTM(0).GetTrans();
    EXPECT_NEAR(dir3.y, 1.0f, 1e-5f);
    EXPECT_EQ(cam->EvalWorldState(0).obj->SuperClassID(), CAMERA_CLASS_ID);
}

TEST(AssimpScene, MissingFileIsAnError) {
    std::string error;
    EXPECT_EQ(sc::maxsdk::LoadScene("/nonexistent/model.x", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

// The scene library's X reader crashes on a material cut short inside a mesh: the file is
// refused with a reason, this process goes on, and the same mesh with its material whole reads.
TEST(AssimpScene, AFileThatCrashesTheSceneReaderIsRefused) {
    TempDir dir;
    const std::string mesh = "xof 0303txt 0032\nMesh Tri {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n"
                             " 0.0;1.0;0.0;;\n 1;\n 3;0,1,2;;\n MeshMaterialList { 1; 1; 0;; ";
    std::string error;
    EXPECT_EQ(sc::maxsdk::LoadScene(dir.Write("cut.x", mesh + "Material0;; 0.0;0.0;0.0;; "
                                                              "TextureFilename { \"skin.png\"; } } }\n}\n"),
                                    &error),
              nullptr);
    EXPECT_EQ(error, "the file is damaged: the scene reader stopped on it");
    error.clear();
    EXPECT_EQ(sc::maxsdk::LoadScene(dir.Write("short.x", mesh + "Material0;; } }\n}\n"), &error), nullptr);
    EXPECT_NE(error.find("Unexpected end of file"), std::string::npos)
        << error << ": the reader's own reason comes back from the child";
    error.clear();
    auto scene = sc::maxsdk::LoadScene(
        dir.Write("whole.x", mesh + "Material { 1.0;1.0;1.0;1.0;; 8.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }\n}\n"),
        &error);
    ASSERT_TRUE(scene) << error;
    bool meshes = false;
    for (INode *node : scene->AllNodes())
        meshes |=
            node->EvalWorldState(0).obj && node->EvalWorldState(0).obj->SuperClassID() == GEOMOBJECT_CLASS_ID;
    EXPECT_TRUE(meshes);
}

// What became of a process that called LoadSceneAndGoOnInAChild and, where the scene came back,
// ran `work` on it: how it ended, the reason it was given for a refusal, and its messages.
struct GoOnOutcome {
    int status = -1;
    std::string error, messages;
};

GoOnOutcome GoOnInAChild(const TempDir &dir, const std::string &path, int (*work)(Scene &)) {
    const std::string messages = dir.Write("messages.txt", "");
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t caller = fork();
    if (caller == 0) {
        close(channel[0]);
        const int log = open(messages.c_str(), O_WRONLY | O_TRUNC);
        dup2(log, STDERR_FILENO);
        const pid_t self = getpid();
        std::string error;
        auto scene = sc::maxsdk::LoadSceneAndGoOnInAChild(path, &error);
        if (!scene) {
            (void)!write(channel[1], error.data(), error.size());
            _exit(3);
        }
        close(channel[1]);
        // The scene comes back in the child only; the caller waits for it.
        _exit(getpid() == self ? 99 : work(*scene));
    }
    close(channel[1]);
    GoOnOutcome out;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        out.error.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    waitpid(caller, &out.status, 0);
    std::ifstream in(messages);
    out.messages.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return out;
}

// The child that read the scene goes on with the work: the waiting process ends as the work ends
// (its exit status, or the signal that ended it), the work's messages reach the caller's own
// output (the library's do not), and a file that stops the reader or is refused comes back to the
// caller as a reason, as LoadScene gives it.
TEST(AssimpScene, TheChildThatReadsTheSceneGoesOnWithTheWork) {
    TempDir dir;
    const std::string mesh = "xof 0303txt 0032\nMesh Tri {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n"
                             " 0.0;1.0;0.0;;\n 1;\n 3;0,1,2;;\n MeshMaterialList { 1; 1; 0;; ";
    const std::string whole =
        dir.Write("whole.x", mesh + "Material { 1.0;1.0;1.0;1.0;; 8.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }\n}\n");
    const std::string cut =
        dir.Write("cut.x", mesh + "Material0;; 0.0;0.0;0.0;; TextureFilename { \"skin.png\"; } } }\n}\n");
    const std::string shortened = dir.Write("short.x", mesh + "Material0;; } }\n}\n");
    // The work's exit status tells how many nodes with a mesh it found.
    auto countMeshes = [](Scene &scene) {
        int meshes = 0;
        for (INode *node : scene.AllNodes())
            meshes += node->EvalWorldState(0).obj &&
                      node->EvalWorldState(0).obj->SuperClassID() == GEOMOBJECT_CLASS_ID;
        std::fprintf(stderr, "the work ran on %d meshes\n", meshes);
        return 40 + meshes;
    };
    auto stopped = [](Scene &) {
        std::fprintf(stderr, "the work stops\n");
        std::fflush(stderr);
        raise(SIGTERM);
        return 0;
    };
    struct Case {
        const char *what;
        std::string path;
        int (*work)(Scene &);
        int exitCode, signal; // one of them
        std::string error, messages;
    } cases[] = {
        {"exit status", whole, +countMeshes, 41, 0, "", "the work ran on 1 meshes\n"},
        {"signal", whole, +stopped, 0, SIGTERM, "", "the work stops\n"},
        {"reader crash", cut, +countMeshes, 3, 0, "the file is damaged: the scene reader stopped on it", ""},
        {"refusal", shortened, +countMeshes, 3, 0, "Unexpected end of file", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const GoOnOutcome out = GoOnInAChild(dir, c.path, c.work);
        if (c.signal) {
            ASSERT_TRUE(WIFSIGNALED(out.status)) << out.status;
            EXPECT_EQ(WTERMSIG(out.status), c.signal);
        } else {
            ASSERT_TRUE(WIFEXITED(out.status)) << out.status;
            EXPECT_EQ(WEXITSTATUS(out.status), c.exitCode);
        }
        if (c.error.empty()) {
            EXPECT_EQ(out.error, "");
        } else {
            EXPECT_NE(out.error.find(c.error), std::string::npos) << out.error;
        }
        EXPECT_EQ(out.messages, c.messages);
    }
}

// The process whose parent is `parent`, found in /proc; 0 when there is none.
pid_t ChildOf(pid_t parent) {
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (name) state ppid ...: the name may hold spaces and brackets, the last ')' ends it.
        const size_t close = line.rfind(')');
        char state = 0;
        long ppid = 0;
        if (close != std::string::npos &&
            std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent)
            return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}

// True while `pid` runs (it is neither gone nor a zombie).
bool Runs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' &&
           line[close + 2] != 'X';
}

// The child that reads a file for LoadScene ends when the process that waits for it is gone: a
// reader that does not return (here, opening a pipe nobody writes to) is not left running.
TEST(AssimpScene, TheReadingChildEndsWithTheProcessItReadsFor) {
    TempDir dir;
    const std::string fifo = dir.Write("scene.ply", "");
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::fflush(nullptr);
    const pid_t caller = fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        std::string error;
        sc::maxsdk::LoadScene(fifo, &error);
        _exit(0);
    }
    pid_t reader = 0;
    for (int tries = 0; tries < 1000 && reader == 0; ++tries) {
        reader = ChildOf(caller);
        if (reader == 0)
            usleep(10000);
    }
    kill(caller, SIGKILL);
    int status = 0;
    waitpid(caller, &status, 0);
    ASSERT_NE(reader, 0) << "the caller made no reading child";
    bool ended = false;
    for (int tries = 0; tries < 1000 && !ended; ++tries) {
        ended = !Runs(reader);
        if (!ended)
            usleep(10000);
    }
    if (!ended)
        kill(reader, SIGKILL);
    EXPECT_TRUE(ended) << "the reading child outlived its caller";
}

// The scene library's PLY reader never returns from a header whose end it cannot find: only a
// line that starts with the word "end_header" ends one; such a file is refused beforehand.
TEST(AssimpScene, APlyHeaderEndsOnlyAtAnEndHeaderLine) {
    TempDir dir;
    const std::string head = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                             "property float z\nelement face 1\nproperty list uchar int vertex_indices\n";
    const std::string body = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    struct Case {
        const char *end;
        bool reads;
    } cases[] = {{"end_header\n", true},
                 {"  end_header\r\n", true},
                 {"end_header-0 0 0\n", false},
                 {"comment end_header\n", false},
                 {"end_headers\n", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.end);
        std::string error;
        auto scene = sc::maxsdk::LoadScene(dir.Write("tri.ply", head + c.end + body), &error);
        EXPECT_EQ(scene != nullptr, c.reads) << error;
        if (!c.reads) {
            EXPECT_EQ(error, "the file is damaged: its PLY header has no end_header line");
        }
    }
}

// The scene library's PLY reader steps through every instance a header declares, past the end of
// the data (for hours, for a count of billions): a header whose elements could not fit in twice
// the data after it is refused beforehand, and one whose elements fit is read.
TEST(AssimpScene, APlyFileHoldsTheElementsItsHeaderDeclares) {
    TempDir dir;
    auto ascii = [](const std::string &vertices, const std::string &body) {
        return "ply\nformat ascii 1.0\nelement vertex " + vertices +
               "\nproperty float x\nproperty float y\nproperty float z\nelement face 1\n"
               "property list uchar int vertex_indices\nend_header\n" +
               body;
    };
    const std::string text = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    // Three vertices (x, y, z as floats) and a face with a one-byte corner count and int corners.
    auto binary = [](const std::string &format, const std::string &vertices, bool big) {
        std::string data = "ply\nformat " + format + " 1.0\nelement vertex " + vertices +
                           "\nproperty float x\nproperty float y\nproperty float z\nelement face 1\n"
                           "property list uchar int vertex_indices\nend_header\n";
        auto put = [&](const void *value, size_t size) {
            std::string bytes(static_cast<const char *>(value), size);
            if (big)
                std::reverse(bytes.begin(), bytes.end());
            data += bytes;
        };
        for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
            put(&v, sizeof v);
        data += '\3';
        for (int32_t corner : {0, 1, 2})
            put(&corner, sizeof corner);
        return data;
    };
    const std::string tooMany =
        "the file is damaged: its PLY header declares more vertex elements than the file holds";
    struct Case {
        const char *what;
        std::string file;
        std::string refusal; // empty: the file reads
    } cases[] = {
        {"text", ascii("3", text), ""},
        {"text without a last line end", ascii("3", "0 0 0\n1 0 0\n0 1 0\n3 0 1 2"), ""},
        {"text with carriage returns",
         "ply\r\nformat ascii 1.0\r\nelement vertex 3\r\nproperty float x\r\nproperty float y\r\n"
         "property float z\r\nelement face 1\r\nproperty list uchar int vertex_indices\r\nend_header\r\n"
         "0 0 0\r\n1 0 0\r\n0 1 0\r\n3 0 1 2\r\n",
         ""},
        {"little-endian", binary("binary_little_endian", "3", false), ""},
        {"big-endian", binary("binary_big_endian", "3", true), ""},
        {"text, ten vertices", ascii("10", text), tooMany},
        {"little-endian, nine vertices", binary("binary_little_endian", "9", false), tooMany},
        {"big-endian, a million vertices", binary("binary_big_endian", "1000000", true), tooMany},
        {"text, thirty faces",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 30\nproperty list uchar int vertex_indices\nend_header\n" +
             text,
         "the file is damaged: its PLY header declares more face elements than the file holds"},
        // Vertices of no property (or of a type the format lacks) take no bytes as the library
        // reads them: billions of them kept it reading for hours.
        {"text, vertices of no type", ascii("34444444444444444444444444444444\nproperty f", text), tooMany},
        {"little-endian, vertices without properties",
         "ply\nformat binary_little_endian 1.0\nelement vertex 3444444444\nend_header\n", tooMany},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto scene = sc::maxsdk::LoadScene(dir.Write("tri.ply", c.file), &error);
        if (c.refusal.empty()) {
            ASSERT_TRUE(scene) << error;
            INode *node = nullptr;
            for (INode *n : scene->AllNodes())
                if (n->GetObjectRef() && n->GetObjectRef()->ClassID() == TRIOBJ_CLASS_ID)
                    node = n;
            ASSERT_NE(node, nullptr);
            const Mesh &mesh = static_cast<TriObject *>(node->GetObjectRef())->mesh;
            EXPECT_EQ(mesh.getNumVerts(), 3);
            EXPECT_EQ(mesh.getNumFaces(), 1);
        } else {
            EXPECT_FALSE(scene);
            EXPECT_EQ(error, c.refusal);
        }
    }
    // The library's own PLY samples, in text and binary, all fit (those of points without faces
    // are refused by the library's validation, after the header is passed).
    const std::filesystem::path samples = kModels + "PLY";
    if (!std::filesystem::exists(samples))
        return;
    for (const auto &entry : std::filesystem::directory_iterator(samples)) {
        if (entry.path().extension() != ".ply")
            continue;
        SCOPED_TRACE(entry.path().string());
        std::string error;
        if (!sc::maxsdk::LoadScene(entry.path().string(), &error)) {
            EXPECT_EQ(error, "Validation failed: Mesh  contains no faces");
        }
    }
}

TEST(AssimpScene, SkinnedModelHasBonesWeightsAndAnimation) {
    std::string path = kModels + "X/Testwuson.X";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "assimp-testmodels missing";
    std::string error;
    auto scene = sc::maxsdk::LoadScene(path, &error);
    ASSERT_TRUE(scene) << error;
    EXPECT_EQ(scene->GetAnimRange().Start(), 0);
    EXPECT_EQ(scene->GetAnimRange().End(), 4640);
    INode *wuson = scene->FindNode("Wuson");
    ASSERT_NE(wuson, nullptr);
    Object *obj = wuson->GetObjectRef();
    ASSERT_EQ(obj->SuperClassID(), GEN_DERIVOB_CLASS_ID);
    auto *derived = static_cast<IDerivedObject *>(obj);
    ASSERT_EQ(derived->NumModifiers(), 1);
    auto *skin = static_cast<sc::maxsdk::SkinModifier *>(derived->GetModifier(0));
    ASSERT_EQ(skin->ClassID(), PHYSIQUE_CLASS_ID);
    int bones = 0;
    for (INode *n : scene->AllNodes())
        if (n->GetObjectRef() && n->GetObjectRef()->ClassID() == BONE_OBJ_CLASSID)
            ++bones;
    EXPECT_EQ(bones, 37);
    for (const auto &links : skin->Links()) {
        ASSERT_FALSE(links.empty());
        float sum = 0;
        for (const auto &l : links) {
            EXPECT_EQ(l.bone->GetObjectRef()->ClassID(), BONE_OBJ_CLASSID);
            sum += l.weight;
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
    }
    // Bones move over the range, and the skin follows them.
    INode *tail = scene->FindNode("Tail06");
    ASSERT_NE(tail, nullptr);
    EXPECT_FALSE(tail->GetNodeTM(0) == tail->GetNodeTM(2400));
    Mesh *at0 = static_cast<TriObject *>(wuson->EvalWorldState(0).obj)->mesh.verts.empty()
                    ? nullptr
                    : &static_cast<TriObject *>(wuson->EvalWorldState(0).obj)->mesh;
    ASSERT_NE(at0, nullptr);
    std::vector<Point3> first = at0->verts;
    std::vector<Point3> later = static_cast<TriObject *>(wuson->EvalWorldState(2400).obj)->mesh.verts;
    ASSERT_EQ(first.size(), later.size());
    EXPECT_NE(first, later);
}

// Texture names as scenes give them, found in the scene's folder and below it alone.
TEST(SceneTextures, NamesAreFoundAsTheSceneFormatsKeepThem) {
    TempDir dir, outside;
    const std::string root = std::filesystem::path(dir.Write("scene.obj", "")).parent_path().string();
    std::filesystem::create_directories(root + "/maps/Sub");
    for (const char *file : {"sydney.md2", "sydney.bmp", "faerie.md2", "faerie2.bmp", "faerie9.bmp",
                             "duckCM.tga", "maps/Sub/Wood.JPG", "rocketFlare.tga", "skin.png", "top.tga"})
        dir.Write(file, "image");
    const std::string secret = outside.Write("secret.png", "not the scene's");
    struct Case {
        const char *scene; // the scene file, in the folder
        std::string name;  // the texture name the scene gives
        const char *found; // the file found, relative to the folder; "" for none
    };
    const Case cases[] = {
        {"sydney.md2", "$texture_dummy.bmp", "sydney.bmp"}, // no skin listed: the model's own image
        {"faerie.md2", "$texture_dummy.bmp", "faerie2.bmp"}, // the first whose name begins so
        {"scene.obj", "$texture_dummy.bmp", ""},
        {"scene.obj", "./duckCM.tga", "duckCM.tga"},
        {"scene.obj", "maps\\sub\\wood.jpg", "maps/Sub/Wood.JPG"}, // other separators and letter case
        {"scene.obj", "D:\\work\\models\\top.tga", "top.tga"},     // made on another machine
        {"scene.obj", "rocketFlare", "rocketFlare.tga"},            // a shader name
        {"scene.obj", "skin", "skin.png"},
        {"scene.obj", "missing.png", ""},
        // Never outside the folder: a climbing or absolute name is looked for by its file name.
        {"scene.obj", "../" + std::filesystem::path(secret).parent_path().filename().string() + "/secret.png",
         ""},
        {"scene.obj", secret, ""},
        {"scene.obj", "maps/../../secret.png", ""},
        {"scene.obj", "..", ""},
        {"scene.obj", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " naming " + c.name);
        const std::string found = sc::maxsdk::FindSceneTexture(root + "/" + c.scene, c.name);
        if (*c.found)
            EXPECT_EQ(found, root + "/" + c.found);
        else
            EXPECT_EQ(found, "");
    }
    // A name not found is kept, but never as an absolute path a caller could take for a file.
    const std::string scene = root + "/scene.obj";
    EXPECT_EQ(sc::maxsdk::UnfoundTextureName(scene, secret), "secret.png");
    EXPECT_EQ(sc::maxsdk::UnfoundTextureName(scene, "D:\\maps\\wood.jpg"), "D:\\maps\\wood.jpg");
    // A model that lists no skin, and has none beside it, names the image it would take.
    EXPECT_EQ(sc::maxsdk::UnfoundTextureName(root + "/tank.md2", "$texture_dummy.bmp"), "tank.bmp");
}

// What the scene holds of its materials' images and of its vertex colours reaches the host.
TEST(AssimpScene, EmbeddedImagesAndVertexColoursAreKept) {
    TempDir dir;
    // A triangle with red, green and blue corners.
    const std::string ply = dir.Write("c.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                                               "property float y\nproperty float z\nproperty uchar red\n"
                                               "property uchar green\nproperty uchar blue\nelement face 1\n"
                                               "property list uchar int vertex_indices\nend_header\n"
                                               "0 0 0 255 0 0\n1 0 0 0 255 0\n0 1 0 0 0 255\n3 0 1 2\n");
    std::string error;
    auto scene = sc::maxsdk::LoadScene(ply, &error);
    ASSERT_TRUE(scene) << error;
    const Mesh *mesh = nullptr;
    for (INode *n : scene->AllNodes())
        if (n->GetObjectRef() && n->GetObjectRef()->ClassID() == TRIOBJ_CLASS_ID)
            mesh = &static_cast<TriObject *>(n->GetObjectRef())->mesh;
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->vcFace.size(), 1u);
    const std::vector<Point3> expected = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(mesh->vertCol.at(mesh->vcFace[0].t[k]), expected[mesh->faces[0].v[k]]) << k;

    // Images inside a binary glTF and inside a zipped Collada file: the file's bytes, by index.
    struct Held {
        const char *model;
        const char *ext;
    };
    for (const Held &h : {Held{"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", "png"},
                          Held{"Collada/duck.zae", "png"},
                          Held{"FBX/embedded_ascii/box_embedded_texture_fragmented.fbx", "png"}}) {
        SCOPED_TRACE(h.model);
        if (!std::filesystem::exists(kModels + h.model))
            GTEST_SKIP() << "assimp-testmodels missing";
        auto held = sc::maxsdk::LoadScene(kModels + h.model, &error);
        ASSERT_TRUE(held) << error;
        const BitmapTex *tex = nullptr;
        for (INode *n : held->AllNodes())
            if (Mtl *m = n->GetMtl())
                for (Mtl *one : {m, m->GetSubMtl(0)})
                    if (one && one->GetSubTexmap(ID_DI))
                        tex = static_cast<BitmapTex *>(one->GetSubTexmap(ID_DI));
        ASSERT_NE(tex, nullptr);
        EXPECT_EQ(tex->GetMapName(), "*0");
        EXPECT_EQ(tex->GetEmbeddedImageExt(), h.ext);
        EXPECT_EQ(tex->GetEmbeddedImage().compare(0, 4, "\x89PNG"), 0);
    }
}
