// A host scene: the node tree under an invisible root, the objects, materials and modifiers it
// owns, the selection and the animation range; answers an exporter as its Interface.
#pragma once

#include <maxsdk/inode.h>
#include <maxsdk/interface.h>
#include <maxsdk/mtl.h>
#include <maxsdk/object.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace sc::maxsdk {

class Scene : public Interface {
public:
    Scene();
    ~Scene() override;

    INode *Root() { return root_.get(); }
    // A new node, appended to parent's children (the root's when parent is null).
    INode *CreateNode(const std::string &name, INode *parent = nullptr);
    // Every node below the root, a node before its children.
    std::vector<INode *> AllNodes();
    // First node of that name in that order, or null.
    INode *FindNode(const std::string &name);

    // Makes an object, material, texture map, modifier or controller owned by the scene.
    template <class T, class... A> T *Make(A &&...args) {
        auto owned = std::make_unique<T>(std::forward<A>(args)...);
        T *p = owned.get();
        if constexpr (std::is_base_of_v<Object, T>)
            objects_.push_back(std::move(owned));
        else if constexpr (std::is_base_of_v<MtlBase, T>)
            mtls_.push_back(std::move(owned));
        else if constexpr (std::is_base_of_v<Modifier, T>)
            modifiers_.push_back(std::move(owned));
        else
            controls_.push_back(std::move(owned));
        return p;
    }

    void Select(INode *node);
    void ClearSelection() { selection_.clear(); }
    void SelectAll() { selection_ = AllNodes(); }
    void SetAnimRange(const Interval &range) { range_ = range; }

    // Titles of the progress displays started so far, and whether one is running.
    const std::vector<std::string> &ProgressTitles() const { return progressTitles_; }
    bool ProgressRunning() const { return progressDepth_ > 0; }

    int GetSelNodeCount() override { return static_cast<int>(selection_.size()); }
    INode *GetSelNode(int i) override;
    INode *GetRootNode() override { return root_.get(); }
    Interval GetAnimRange() override { return range_; }
    BOOL ProgressStart(const char *title, BOOL dispBar, LPTHREAD_START_ROUTINE fn, LPVOID arg) override;
    void ProgressEnd() override;

private:
    std::unique_ptr<INode> root_;
    std::vector<std::unique_ptr<INode>> nodes_;
    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<std::unique_ptr<MtlBase>> mtls_;
    std::vector<std::unique_ptr<Modifier>> modifiers_;
    std::vector<std::unique_ptr<Control>> controls_;
    std::vector<INode *> selection_;
    Interval range_{0, 0};
    std::vector<std::string> progressTitles_;
    int progressDepth_ = 0;
};

// Reads a model file with Assimp into a new scene (Y-up column-vector data turned into this
// host's Z-up row-vector form). Null with a message in *error when the file cannot be read.
std::unique_ptr<Scene> LoadScene(const std::string &path, std::string *error);

// Reads a model file as LoadScene does, in a child process which then goes on with the caller's
// work on the scene, so that the scene is read once: it returns the scene in the child. This
// process returns only with null and the reason in *error when the file is refused or stops the
// reader; once the child holds the scene, this process waits for it and ends as it ends (with its
// exit status, or by the signal that ended it). Without a child to be had (no pipe or process)
// the file is read as LoadScene reads it and the scene returned here.
std::unique_ptr<Scene> LoadSceneAndGoOnInAChild(const std::string &path, std::string *error);

} // namespace sc::maxsdk
