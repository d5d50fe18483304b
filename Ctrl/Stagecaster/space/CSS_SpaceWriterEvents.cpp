// Writing the space script's event definitions.
#include "space/ScriptRecords.h"
#include "events/CSS_EventAnimation.h"
#include "events/EventCondition.h"
#include "events/SpaceEvent.h"
#include "base/collections.h"

#include <utility>

namespace spacescript {

// The event definitions with their conditions and actions. Every string is escaped, also those
// the script format would let through raw: one apostrophe in a flag or method name would
// otherwise make the whole script unreadable.
void WriteEvents(TextAppender &w, const CPtrArray &events, const std::vector<bool> &regenerated,
                 bool complete) {
    // The index i serves both events and regenerated, which therefore have to run in parallel.
    for (INT_PTR i = 0; i < events.GetSize(); ++i) {
        // Precondition: regenerated holds at least one flag per event, since the vector is indexed
        // without a bounds check. A flagged event is left out whole, with its conditions and
        // actions.
        if (regenerated[static_cast<size_t>(i)])
            continue;
        auto *d = static_cast<const SpaceEvent *>(events[i]);
        Int(w, L"<Event Id='", d->Id);
        Int(w, L"' SubId='", d->SubId);
        Escaped(w, L"' SourceStyle='", d->SourceStyle.Word());
        Int(w, L"' SourceId='", d->SourceId);
        Int(w, L"' ParentId='", d->ParentId);
        Escaped(w, L"' Flag='", d->Flag);
        Escaped(w, L"' MainParam='", d->MainParam);
        Escaped(w, L"' SubParam='", d->SubParam);
        Real(w, L"' StartTime='", static_cast<double>(d->StartTime));
        Int(w, L"' LinkEvent='", d->LinkEvent);
        Real(w, L"' Radius='", d->Radius);
        // The start tag ends here and the element stays open for the conditions and actions below.
        w.Literal(L"'>\r\n");
        // Both condition lists become the same kind of element side by side, so the Flag, 1 for
        // start and 2 for success, is all that tells a reader which list a condition came from.
        // The table holds pointers, so neither list is copied.
        const std::pair<int, const CPtrArray *> lists[] = {{1, &d->StartConditions},
                                                           {2, &d->SuccessConditions}};
        for (auto &[flag, list] : lists)
            for (INT_PTR c = 0; c < list->GetSize(); ++c) {
                auto *k = static_cast<const EventCondition *>(list->GetAt(c));
                Int(w, L"<Condition Flag='", flag);
                // The Id is the condition's place in its own list, counted from 1, and is not
                // taken from the condition. Two start conditions and one success condition give
                // Flag and Id pairs 1/1, 1/2 and 2/1.
                Int(w, L"' Id='", c + 1);
                Escaped(w, L"' SourceAttr='", k->SourceAttr);
                Int(w, L"' SourceAttrID='", k->SourceAttrID);
                Escaped(w, L"' SourceFlag='", k->SourceFlag);
                Int(w, L"' SourceValue='", k->SourceValue);
                Escaped(w, L"' TargetAttr='", k->TargetAttr);
                Int(w, L"' TargetAttrID='", k->TargetAttrID);
                Escaped(w, L"' TargetFlag='", k->TargetFlag);
                Int(w, L"' TargetValue='", k->TargetValue);
                w.Literal(L"'></Condition>\r\n");
            }
        // Actions are written in array order. That order carries meaning, because RunCtrlActions
        // steps through Animations by index and treats the action after the present one as its
        // successor.
        for (INT_PTR a = 0; a < d->Animations.GetSize(); ++a) {
            auto *m = static_cast<const CSS_EventAnimation *>(d->Animations[a]);
            Escaped(w, L"<Animation Method='", m->Method);
            Escaped(w, L"' TargetStyle='", m->TargetStyle.Word());
            Int(w, L"' TargetId='", m->TargetId);
            Int(w, L"' ParentId='", m->ParentId);
            Int(w, L"' AnimationId='", m->AnimationId);
            Escaped(w, L"' ParamType='", m->ParamType);
            Escaped(w, L"' ParamSource='", m->ParamSource);
            Escaped(w, L"' MainParam='", m->MainParam);
            Escaped(w, L"' SubParam='", m->SubParam);
            Escaped(w, L"' BoneAniParam='", m->BoneAniParam);
            Escaped(w, L"' CharacterAniUrl='", m->CharacterAniUrl);
            Escaped(w, L"' ObjectAniUrl='", m->ObjectAniUrl);
            Real(w, L"' TransformX='", m->TransformX);
            Real(w, L"'  TransformY='", m->TransformY);
            Real(w, L"' TransformZ='", m->TransformZ);
            Int(w, L"' AttrID='", m->AttrID);
            Int(w, L"' AttrValue='", m->AttrValue);
            Escaped(w, L"' MediaUrl='", m->MediaUrl);
            Escaped(w, L"' ParticleUrl='", m->ParticleUrl);
            Escaped(w, L"' TextureUrl='", m->TextureUrl);
            Int(w, L"' VariableId='", m->VariableId);
            Escaped(w, L"' TargetType='", m->TargetType.Word());
            // SelectType is written as the word true or as an empty value, never as false. The
            // literal that opens SkinLeft closes the quote in both cases.
            w.Literal(L"' SelectType='");
            if (m->SelectType)
                w.Literal(L"true");
            Int(w, L"' SkinLeft='", m->SkinLeft);
            Int(w, L"' SkinTop='", m->SkinTop);
            Int(w, L"' SkinRight='", m->SkinRight);
            Int(w, L"' SkinBottom='", m->SkinBottom);
            // SkinBottom's quote is closed separately, because the transform group after it is
            // optional.
            w.Literal(L"'");
            // Without complete, the tag goes from SkinBottom straight to its closing bracket. With
            // it, six more attributes follow as a chain that starts with a space and closes its
            // own last quote, so both forms end alike.
            if (complete) {
                // The host-given transform of the action, which the reader takes and the
                // script for hosts leaves out.
                Real(w, L" SizeX='", m->SizeX);
                Real(w, L"' SizeY='", m->SizeY);
                Real(w, L"' SizeZ='", m->SizeZ);
                Real(w, L"' RotateX='", m->RotateX);
                Real(w, L"' RotateY='", m->RotateY);
                Real(w, L"' RotateZ='", m->RotateZ);
                w.Literal(L"'");
            }
            // The bracket that ends the start tag is shared by the short and the complete form.
            w.Literal(L"></Animation>");
        }
        // The event is closed here even when it had no conditions and no actions.
        w.Literal(L"</Event>");
    }
}

} // namespace spacescript
