/*
 * Owns the scene's nodes and answers lookups by walking the tree below a root that is itself never
 * listed.
 */
#include <maxsdk/scene.h>

#include <functional>

namespace sc::maxsdk {

Scene::Scene() : root_(std::make_unique<INode>("Scene Root")) {}

Scene::~Scene() = default;

INode *Scene::CreateNode(const std::string &name, INode *parent) {
    // Nodes are held by pointer, so the addresses handed out stay valid when the vector grows.
    nodes_.push_back(std::make_unique<INode>(name));
    INode *node = nodes_.back().get();
    node->SetTMController(Make<Control>(PRS_CONTROL_CLASS_ID));
    (parent ? parent : root_.get())->AttachChild(node);
    return node;
}

std::vector<INode *> Scene::AllNodes() {
    std::vector<INode *> all;
    std::function<void(INode *)> walk = [&](INode *n) {
        for (int i = 0; i < n->NumberOfChildren(); ++i) {
            // A parent is listed before its children, and a branch is finished before the next
            // sibling; FindNode returns the first match in this order.
            all.push_back(n->GetChildNode(i));
            walk(n->GetChildNode(i));
        }
    };
    walk(root_.get());
    return all;
}

INode *Scene::FindNode(const std::string &name) {
    for (INode *n : AllNodes())
        if (name == n->GetName())
            return n;
    return nullptr;
}

void Scene::Select(INode *node) {
    if (node)
        selection_.push_back(node);
}

INode *Scene::GetSelNode(int i) {
    return i >= 0 && i < GetSelNodeCount() ? selection_[i] : nullptr;
}

BOOL Scene::ProgressStart(const char *title, BOOL, LPTHREAD_START_ROUTINE, LPVOID) {
    progressTitles_.push_back(title ? title : "");
    ++progressDepth_;
    return TRUE;
}

void Scene::ProgressEnd() {
    // An end without a start is ignored, so the depth never goes negative.
    if (progressDepth_ > 0)
        --progressDepth_;
}

} // namespace sc::maxsdk
