/*
 * Builds the preview's space scripts as plain strings. The sample character and the map are the
 * two targets, both with Id 1 and told apart by their style word. PreviewScript declares them,
 * loads them and applies the chosen animation in one start event; PreviewResetScript sends a start
 * event that gives both targets empty animations. Both scripts share the event head, word and
 * tail, so their events carry the same Id and SubParam.
 */
#include "LibraryPreview.h"

#include "FormatText.h"
#include "XmlReader.h"

namespace rw {

namespace {
// The SubParam of the preview's start event.
const wchar_t *const kPreviewWord = L"Preview";

// Stops inside the open SubParam quote, so the preview word and kEventTail must follow directly.
const wchar_t *const kEventHead =
    L"<SpaceInfo>\r\n<ResourceEvent>\r\n<Event Id='0' SourceStyle='App' SourceId='-1'\r\n"
    L"Flag='ON_START' ParamType='APP_VARIABLE' MainParam='1' SubParam='";
const wchar_t *const kEventTail = L"' Time='0' MatchEvent='-1' LinkEvent=''>\r\n";
} // namespace

std::wstring PreviewStartScript() {
    return L"<SpaceInfo>\n<Resource MapShade='false' />\n</SpaceInfo>";
}

std::wstring PreviewResetScript() {
    const wchar_t *animation =
        L"<Animation Method='%s' TargetStyle='%s' TargetId='1' AnimationId='%d' CharacterAniUrl='' "
        L"ObjectAniUrl='' ParticleUrl='NONE' TextureUrl='NONE' GetID='1' ParamType='%s' "
        L"ParamSource='%s'>\r\n</Animation>\r\n";
    std::wstring text = std::wstring(kEventHead) + kPreviewWord + kEventTail;
    // PreviewScript may have animated either target, so both are reset.
    text += FormatText(animation, L"LoadItemAnimation", L"Character", 1, L"GetCurrentNode", L"SpaceItem");
    text += FormatText(animation, L"LoadItemAnimation", L"Back", 2, L"GetCurrentNode", L"SpaceItem");
    text += L"</Event>\r\n</ResourceEvent>\r\n</SpaceInfo>";
    return text;
}

std::wstring PreviewScript(const PreviewPaths &p, const std::wstring &style, int width, int height) {
    const std::wstring meshFolder = FormatText(L"Resource\\%s\\Mesh\\", Sz(style));
    const wchar_t *target = p.Mesh.empty() || p.Mesh == meshFolder ? L"Back" : L"Character";
    const std::wstring map = EscapeXmlText(p.Map), mesh = EscapeXmlText(p.Mesh);
    std::wstring text =
        FormatText(L"<SpaceInfo>\r\n<Resource StyleAlias='%s' SpaceWidth='%d' SpaceHeight='%d' "
                   L"CheckViewState='false'>\r\n<%s Id='1' Alias='Level' FileUrl='%s' Show='true'>\r\n"
                   L"</%s>\r\n<%s>\r\n<%s Id='1' Species='Sample' Alias='Woman' FileUrl='%s' "
                   L"XPosition='-1' YPosition='-1'>\r\n</%s>\r\n</%s>\r\n</Resource>\r\n",
                   Sz(EscapeXmlText(style)), width, height, L"Back", Sz(map), L"Back", L"CharacterCluster",
                   L"Character", Sz(mesh), L"Character", L"CharacterCluster");
    // The root element is already open here, so the 13 characters of its opening line are cut from
    // kEventHead; left in, they would open a second root that nothing closes.
    text +=
        std::wstring(kEventHead).substr(std::wstring(L"<SpaceInfo>\r\n").size()) + kPreviewWord + kEventTail;
    text +=
        FormatText(L"<Animation Method='%s' TargetStyle='%s' TargetId='1' Alias='Level' AnimationId='-1'>\r\n"
                   L"</Animation>\r\n",
                   L"LoadItem", L"Back");
    text +=
        FormatText(L"<Animation Method='%s' TargetStyle='%s' TargetId='1' AnimationId='1' BoneAniParam='%s' "
                   L"ParamType='%s' GetID='1' TransformX='210' TransformY='240' TransformZ='170'>\r\n"
                   L"</Animation>\r\n",
                   L"LoadItem", L"Character", Sz(mesh), L"GetCurrentNode");
    text += FormatText(
        L"<Animation Method='%s' TargetStyle='%s' TargetId='1' AnimationId='2' CharacterAniUrl='%s' "
        L"ObjectAniUrl='%s' ParticleUrl='%s' TextureUrl='%s' GetID='1' ParamType='%s' "
        L"ParamSource='%s'>\r\n</Animation>\r\n",
        L"LoadItemAnimation", target, Sz(EscapeXmlText(p.BoneAni)), Sz(EscapeXmlText(p.TransformAni)),
        Sz(EscapeXmlText(p.Particle)), Sz(EscapeXmlText(p.Texture)), L"GetCurrentNode", L"SpaceItem");
    text += L"</Event>\r\n</ResourceEvent>\r\n</SpaceInfo>";
    return text;
}

} // namespace rw
