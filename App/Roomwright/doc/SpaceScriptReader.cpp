/*
 * Loads a space script, which is XML, into a SpaceDocument and its ScriptSettings. A Reader moves
 * one XML cursor: First jumps to the elements of a name, Walk and WalkChildren step through
 * siblings and children, and the Read methods take the attributes of the element the cursor is on.
 * The order in Run matters, since the style alias fixes the folder prefixes cut from file names,
 * and Object species must exist before their function attributes are read. The document is not
 * cleared here, so items, variables and events are added to those it already holds.
 */
#include "SpaceScriptReader.h"

#include <cwctype>

#include "FormatText.h"
#include "XmlReader.h"
#include "vocab/ItemKinds.h"
#include "xml/xmlattributes.h"

namespace {

bool IsTrue(const std::wstring &text) {
    // Only this exact lower-case text counts; "True" or "1" gives false.
    return text == L"true";
}

std::wstring Lower(std::wstring text) {
    for (wchar_t &c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Each setter reads the attribute only when the element has it.
void IfText(rw::XmlReader &r, const sc::XmlName &name, std::wstring &out) {
    sc::ReadTextAttribute(r.XmlCursor(), name, out);
}
void IfFloat(rw::XmlReader &r, const sc::XmlName &name, float &out) {
    sc::ReadFloatAttribute(r.XmlCursor(), name, out);
}
template <class I> void IfInt(rw::XmlReader &r, const sc::XmlName &name, I &out) {
    // Read as an int and then cast, so that one setter serves fields of different integer types.
    // The field keeps its value when the read reports false.
    int value = 0;
    if (sc::ReadIntAttribute(r.XmlCursor(), name, value))
        out = static_cast<I>(value);
}
void IfBool(rw::XmlReader &r, const sc::XmlName &name, bool &out) {
    sc::ReadTruthAttribute(r.XmlCursor(), name, out);
}

// The file name of a FileUrl: the text with the folder prefix's length cut off.
std::wstring CutPrefix(const std::wstring &url, size_t prefix) {
    return url.size() > prefix ? url.substr(prefix) : std::wstring();
}

// Holds references to the document and the settings, so it must not outlive them; the two
// functions at the end use it as a temporary.
class Reader {
public:
    Reader(SpaceDocument &doc, ScriptSettings &settings, const AnimationLibrary *library)
        : doc_(doc), settings_(settings), library_(library) {}

    void Run(const std::wstring &script) {
        std::wstring error;
        r_.Load(script, error);
        // Comes first because the two prefixes below are built from StyleAlias. Without a Resource
        // element the alias the caller passed in is used.
        ReadSettings();
        meshPrefix_ = FormatText(L"Resource\\%s\\Mesh\\", Sz(settings_.StyleAlias)).size();
        mapPrefix_ = FormatText(L"Resource\\%s\\Map\\", Sz(settings_.StyleAlias)).size();
        if (First(L"AppCluster"))
            ReadAppCluster();
        if (First(L"FullScreen")) {
            IfInt(r_, L"XSize", settings_.FullScreen.Width);
            IfInt(r_, L"YSize", settings_.FullScreen.Height);
            IfInt(r_, L"ColorBit", settings_.FullScreen.ColorBit);
        }
        ReadBack();
        // `k` is also the index into SpeciesSets: 0 Character, 1 NPC, 2 Object.
        for (int k = 0; k < 3; ++k) {
            const sc::vocab::ItemKind kind = sc::vocab::ActorKindAt(k);
            if (First(sc::vocab::SpeciesElement(kind)))
                Walk([&] {
                    if (r_.HasAttribute(L"Alias"))
                        ReadSpeciesInfo(k);
                });
            // These attributes are attached to an Object species by name, so they wait until the
            // Object species have been read.
            if (k == 2)
                ReadObjectFunctionAttr();
            ReadItems(sc::vocab::KindWord(kind), kind);
        }
        ReadDialogs();
        ReadVariables(doc_.VariableList);
        ReadEvents();
        if (First(L"MiniMeInfo")) {
            rw::MiniMeSettings &m = settings_.MiniMe;
            // A missing or empty Show keeps the current setting; any other text than "true" turns
            // it off.
            if (!r_.GetAttribute(L"Show").empty())
                m.Show = IsTrue(r_.GetAttribute(L"Show"));
            IfFloat(r_, L"XPosition", m.XPosition);
            IfFloat(r_, L"YPosition", m.YPosition);
            IfFloat(r_, L"ZPosition", m.ZPosition);
            IfFloat(r_, L"XSize", m.XSize);
            IfFloat(r_, L"YSize", m.YSize);
            IfFloat(r_, L"ZSize", m.ZSize);
        }
    }

    // Reads only the Variable elements, into the list given, and leaves the document and settings
    // alone.
    void RunVariables(const std::wstring &script, std::vector<std::unique_ptr<VariableRecord>> &variables) {
        std::wstring error;
        r_.Load(script, error);
        ReadVariables(variables);
    }

private:
    // Selects every element of that name; true when there is a first one to read.
    bool First(const wchar_t *name) {
        rw::XmlReader::NodeList list = r_.SelectElements(name);
        return list && list->Length() > 0;
    }

    // Handles the current element, then its next siblings, until one has none.
    template <class F> void Walk(F handle) {
        // The handler runs before the first move, so the cursor must already be on an element, as
        // it is after First or EnterChildren succeeded. The handler has to leave the cursor where
        // it found it, or MoveNext would go on from the wrong place. A return inside a handler
        // only goes on to the next element.
        do
            handle();
        while (r_.MoveNext());
    }
    // The same over the children of the current element; the cursor comes back afterwards.
    template <class F> void WalkChildren(F handle) {
        // Saved before entering, so that a walk over the parents can go on from the same element
        // afterwards.
        const rw::XmlReader::Cursor saved = r_.SaveCursor();
        if (r_.EnterChildren())
            Walk(handle);
        r_.RestoreCursor(saved);
    }

    void ReadSettings() {
        if (!First(L"Resource"))
            return;
        // Lowered before the comparison, so the case of RenderMethod does not matter. A missing or
        // unknown method gives row 0.
        const std::wstring render = Lower(r_.GetAttribute(L"RenderMethod"));
        settings_.RenderRow = render == L"character" ? 1
                              : render == L"cartoon" ? 2
                              : render == L"pencil"  ? 3
                                                     : 0;
        // Compared as written, unlike RenderMethod: "mirror" gives row 2 and "Mirror" gives row 0.
        const std::wstring shadow = r_.GetAttribute(L"ShadowMethod");
        settings_.ShadowRow = shadow == L"general" ? 1 : shadow == L"mirror" ? 2 : 0;
        IfText(r_, L"StyleAlias", settings_.StyleAlias);
        // The flag tells a width the script gives, even 0, from one it does not mention.
        if (r_.HasAttribute(L"SpaceWidth")) {
            settings_.HasSpaceWidth = true;
            settings_.SpaceWidth = r_.GetInt(L"SpaceWidth");
        }
        if (r_.HasAttribute(L"SpaceHeight")) {
            settings_.HasSpaceHeight = true;
            settings_.SpaceHeight = r_.GetInt(L"SpaceHeight");
        }
    }

    void ReadAttrDefinition(std::vector<std::unique_ptr<SpeciesAttr>> &attrs, int id) {
        SpeciesAttr *attr = nullptr;
        // A definition whose Id is already in the list is overwritten in place, so an Id read
        // twice leaves one definition, with the later values.
        for (const auto &a : attrs)
            if (a->Id == id) {
                attr = a.get();
                break;
            }
        if (!attr) {
            attr = new SpeciesAttr;
            attr->Id = id;
            attrs.emplace_back(attr);
        }
        // These four are assigned without testing for the attribute, so an earlier definition does
        // not shine through.
        attr->Alias = r_.GetAttribute(L"Alias");
        attr->InitValue = r_.GetInt(L"InitValue");
        attr->MinValue = r_.GetInt(L"MinValue");
        attr->MaxValue = r_.GetInt(L"MaxValue");
    }

    void ReadAppCluster() {
        SpeciesInfo &app = doc_.AppAttributes();
        // Under any other Alias the App's definitions stay as they were, though the attribute set
        // has been created by then.
        if (r_.GetAttribute(L"Alias") != L"Stagecaster App")
            return;
        int cut = 0;
        const rw::XmlReader::Cursor saved = r_.SaveCursor();
        if (r_.EnterChildren()) {
            do {
                // In a do-while loop `continue` jumps to the condition, so MoveNext still runs and
                // the walk goes on with the next child.
                if (!r_.HasAttribute(L"Id"))
                    continue;
                const int id = r_.GetInt(L"Id");
                // A negative Id ends the walk: the definitions after it are not read.
                if (id < 0) {
                    cut = id;
                    break;
                }
                ReadAttrDefinition(app.Attrs, id);
            } while (r_.MoveNext());
        }
        r_.RestoreCursor(saved);
        if (cut < 0) {
            // Id -n keeps the first n - 1 definitions.
            const long long keep = -static_cast<long long>(cut) - 1;
            // Removal goes from the end and by position, not by Id. With Id -3 and five
            // definitions, keep is 2 and the last three go; Id -1 empties the list. The sum is
            // done in long long because the negative of the smallest int does not fit an int.
            while (std::ssize(app.Attrs) > keep)
                app.Attrs.pop_back();
        }
    }

    void ReadBack() {
        // One Back item is added on each run, even when the script has no Back element; it then
        // keeps the record's initial values apart from Category and ZSize.
        auto *back = new ItemRecord;
        back->Category = sc::vocab::ItemKind::Back;
        if (First(L"Back")) {
            IfInt(r_, L"Id", back->Id);
            back->Species = r_.GetAttribute(L"Species");
            IfText(r_, L"Alias", back->Alias);
            // The file of a Back lies in the Map folder, so the map prefix is cut here and not the
            // mesh one.
            if (r_.HasAttribute(L"FileUrl"))
                back->FileUrl = CutPrefix(r_.GetAttribute(L"FileUrl"), mapPrefix_);
            IfBool(r_, L"Show", back->Show);
            IfFloat(r_, L"XPosition", back->XPosition);
            IfFloat(r_, L"YPosition", back->YPosition);
            IfFloat(r_, L"ZPosition", back->ZPosition);
            IfFloat(r_, L"XRotate", back->XRotate);
            IfFloat(r_, L"YRotate", back->YRotate);
            IfFloat(r_, L"ZRotate", back->ZRotate);
        }
        back->ZSize = 0.0f;
        doc_.AddSpaceItem(sc::vocab::ItemKind::Back, std::unique_ptr<ItemRecord>(back));
    }

    void ReadSpeciesInfo(int kind) {
        std::vector<std::unique_ptr<SpeciesInfo>> &set = *doc_.SpeciesSets[kind];
        const std::wstring alias = r_.GetAttribute(L"Alias");
        SpeciesInfo *species = nullptr;
        // Species are matched by alias within their set, so a second element with the same alias
        // updates the first record.
        for (const auto &s : set)
            if (s->Alias == alias) {
                species = s.get();
                break;
            }
        if (!species) {
            species = new SpeciesInfo;
            species->Alias = alias;
            set.emplace_back(species);
        }
        IfFloat(r_, L"SensorRadius", species->SensorRadius);
        WalkChildren([&] {
            // The children are told apart by attribute, not by element name: one with an Id
            // defines an attribute of the species, and one without sets its alias tag.
            if (r_.HasAttribute(L"Id")) {
                ReadAttrDefinition(species->Attrs, r_.GetInt(L"Id"));
                return;
            }
            AliasTagInfo &tag = species->AliasTagInfo;
            IfText(r_, L"FontName", tag.FontName);
            IfInt(r_, L"FontSize", tag.FontSize);
            // Stored as the number 1 or 0 although the script holds a truth word, so IfInt would
            // not do.
            if (r_.HasAttribute(L"FontBold"))
                tag.FontBold = IsTrue(r_.GetAttribute(L"FontBold")) ? 1 : 0;
            IfBool(r_, L"Show", tag.Show);
            IfInt(r_, L"Align", tag.Align);
            IfInt(r_, L"FontColor", tag.FontColor);
            IfInt(r_, L"YPosition", tag.YPosition);
            IfInt(r_, L"XPosition", tag.XPosition);
            IfInt(r_, L"YSize", tag.YSize);
            IfInt(r_, L"XSize", tag.XSize);
        });
    }

    void ReadObjectFunctionAttr() {
        if (!First(L"ObjectFunctionAttr") || !r_.HasAttribute(L"Species"))
            return;
        const std::wstring name = r_.GetAttribute(L"Species");
        // When no Object species has that name, the values go into this local record and are
        // dropped on return. This lets the code below run without testing for a null species.
        SpeciesInfo scratch;
        SpeciesInfo *species = &scratch;
        for (const auto &s : *doc_.SpeciesSets[2])
            if (s->Alias == name) {
                species = s.get();
                break;
            }
        ObjectFunctionAttr &f = species->ObjectFunctionAttr;
        IfInt(r_, L"Type", f.Type);
        IfFloat(r_, L"GunShot", f.GunShot);
        IfInt(r_, L"AccuracyType", f.AccuracyType);
        IfFloat(r_, L"AccuracyParam", f.AccuracyParam);
        IfInt(r_, L"BuckType", f.BuckType);
        IfFloat(r_, L"BuckParam", f.BuckParam);
        IfInt(r_, L"ChangeValue", f.ChangeValue);
        IfBool(r_, L"MultiPlayer", f.MultiPlayer);
        WalkChildren([&] {
            if (!r_.HasAttribute(L"Type") || !r_.HasAttribute(L"Species"))
                return;
            const int type = r_.GetInt(L"Type");
            // Only the two inner lists exist; an entry of another Type is passed over.
            if (type < 0 || type >= std::ssize(f.ParentAttrs))
                return;
            // Type chooses the inner list, and within it a parent species appears once: a repeated
            // one only gets the new AttrID.
            std::vector<std::unique_ptr<ParentAttrEntry>> &list = *f.ParentAttrs[type];
            const std::wstring parent = r_.GetAttribute(L"Species");
            for (const auto &e : list)
                if (e->Species == parent) {
                    e->AttrID = r_.GetInt(L"AttrID");
                    return;
                }
            auto *entry = new ParentAttrEntry;
            entry->Type = type;
            entry->Species = parent;
            entry->AttrID = r_.GetInt(L"AttrID");
            list.emplace_back(entry);
        });
    }

    void ReadItems(const wchar_t *element, sc::vocab::ItemKind category) {
        // Only the first element is tested here; if it has no Id, none of the items of this kind
        // are read.
        if (!First(element) || !r_.HasAttribute(L"Id"))
            return;
        bool stop = false;
        Walk([&] {
            // Walk cannot be broken off from inside, so after an Id of 0 the flag makes the
            // handler pass over the rest.
            if (stop)
                return;
            const int id = r_.GetInt(L"Id");
            if (id == 0) {
                stop = true;
                return;
            }
            auto item = std::make_unique<ItemRecord>();
            item->Category = category;
            item->Id = id;
            IfText(r_, L"Species", item->Species);
            IfText(r_, L"Alias", item->Alias);
            // The record keeps only the file's name within the Mesh folder.
            if (r_.HasAttribute(L"FileUrl"))
                item->FileUrl = CutPrefix(r_.GetAttribute(L"FileUrl"), meshPrefix_);
            IfFloat(r_, L"XPosition", item->XPosition);
            IfFloat(r_, L"YPosition", item->YPosition);
            IfFloat(r_, L"ZPosition", item->ZPosition);
            IfFloat(r_, L"XSize", item->XSize);
            IfFloat(r_, L"YSize", item->YSize);
            IfFloat(r_, L"ZSize", item->ZSize);
            IfFloat(r_, L"XRotate", item->XRotate);
            IfFloat(r_, L"YRotate", item->YRotate);
            IfFloat(r_, L"ZRotate", item->ZRotate);
            IfBool(r_, L"Show", item->Show);
            IfBool(r_, L"SpaceItem", item->SpaceItem);
            // Added last, with its fields filled, because AddSpaceItem files the record under the
            // Id and Species it has at that moment.
            doc_.AddSpaceItem(category, std::move(item));
        });
    }

    void ReadDialogs() {
        // Dialogs follow the rules of ReadItems: the first needs an Id, and an Id of 0 ends the
        // reading.
        if (!First(L"Dialog") || !r_.HasAttribute(L"Id"))
            return;
        bool stop = false;
        Walk([&] {
            if (stop)
                return;
            const int id = r_.GetInt(L"Id");
            if (id == 0) {
                stop = true;
                return;
            }
            auto *dialog = new ItemRecord;
            dialog->Category = sc::vocab::ItemKind::Dialog;
            dialog->Id = id;
            IfText(r_, L"Alias", dialog->Alias);
            IfFloat(r_, L"XPosition", dialog->XPosition);
            IfFloat(r_, L"YPosition", dialog->YPosition);
            IfFloat(r_, L"XSize", dialog->XSize);
            IfFloat(r_, L"YSize", dialog->YSize);
            // -1 marks a colour part that was not given, and the colour is set only when all three
            // are there and not negative. Red goes in the lowest byte: 255, 128 and 0 give 255 +
            // 128 * 256 = 33023. The remainder keeps a part within its own byte, so 256 counts as
            // 0.
            int red = -1, green = -1, blue = -1;
            IfInt(r_, L"ColorR", red);
            IfInt(r_, L"ColorG", green);
            IfInt(r_, L"ColorB", blue);
            if (red >= 0 && green >= 0 && blue >= 0)
                dialog->Color = static_cast<uint32_t>(red % 256) + static_cast<uint32_t>(green % 256) * 256u +
                                static_cast<uint32_t>(blue % 256) * 65536u;
            IfInt(r_, L"Alpha", dialog->Alpha);
            IfBool(r_, L"Show", dialog->Show);
            // Children without an Id are not controls and are passed over.
            WalkChildren([&] {
                if (r_.HasAttribute(L"Id"))
                    dialog->Ctrls.emplace_back(ReadDialogCtrl());
            });
            // The controls are complete by now, and the list takes ownership of the dialog.
            doc_.AddSpaceItem(sc::vocab::ItemKind::Dialog, std::unique_ptr<ItemRecord>(dialog));
        });
    }

    CtrlRecord *ReadDialogCtrl() {
        // The caller takes ownership of the returned record by putting it into the dialog's Ctrls.
        auto *ctrl = new CtrlRecord;
        ctrl->Id = r_.GetInt(L"Id");
        IfText(r_, L"Alias", ctrl->Alias);
        const std::wstring style = Lower(r_.GetAttribute(L"Style"));
        // A style that matches none of the eight names leaves Type at its initial value.
        for (int t = 0; t < 8; ++t)
            if (style == rw::CtrlStyleName(t))
                ctrl->Type = t;
        IfInt(r_, L"XPosition", ctrl->XPosition);
        IfInt(r_, L"YPosition", ctrl->YPosition);
        IfInt(r_, L"XSize", ctrl->XSize);
        IfInt(r_, L"YSize", ctrl->YSize);
        IfBool(r_, L"Show", ctrl->Show);
        // Saved by hand instead of using WalkChildren, because only the first child is wanted and
        // not its siblings. Restoring puts the cursor back on the control for the caller's walk.
        const rw::XmlReader::Cursor saved = r_.SaveCursor();
        if (r_.EnterChildren()) {
            // The first child is the control's Attr element.
            CtrlAttr &a = ctrl->Attr;
            IfText(r_, L"Texture", a.Texture);
            IfBool(r_, L"Enable", a.Enable);
            IfBool(r_, L"Checked", a.Checked);
            IfInt(r_, L"Min", a.Min);
            IfInt(r_, L"Max", a.Max);
            IfInt(r_, L"Border", a.Border);
            IfInt(r_, L"ScrollBarWidth", a.ScrollBarWidth);
            IfInt(r_, L"TextColor", a.TextColor);
            IfInt(r_, L"CaretColor", a.CaretColor);
            IfInt(r_, L"SelectedTextColor", a.SelectedTextColor);
            IfInt(r_, L"SelectedBackColor", a.SelectedBackColor);
            IfInt(r_, L"Space", a.Space);
            IfText(r_, L"FontName", a.FontName);
            IfInt(r_, L"FontSize", a.FontSize);
            IfBool(r_, L"Bold", a.Bold);
            IfBool(r_, L"MultiLine", a.MultiLine);
            IfBool(r_, L"MultiSelect", a.MultiSelect);
            IfBool(r_, L"VScroll", a.VScroll);
            IfBool(r_, L"AutoVScroll", a.AutoVScroll);
            IfBool(r_, L"LeftScroll", a.LeftScroll);
            IfInt(r_, L"Align", a.Align);
            // The children of the Attr element are the skin map entries; each one is added, with
            // or without an Id.
            WalkChildren([&] {
                auto *entry = new SkinMapEntry;
                a.SkinMap->emplace_back(entry);
                IfInt(r_, L"Id", entry->Id);
                // An absent or empty UseFlag keeps the entry's initial value.
                if (!r_.GetAttribute(L"UseFlag").empty())
                    entry->UseFlag = IsTrue(r_.GetAttribute(L"UseFlag"));
                IfInt(r_, L"Top", entry->Top);
                IfInt(r_, L"Bottom", entry->Bottom);
                IfInt(r_, L"Left", entry->Left);
                IfInt(r_, L"Right", entry->Right);
            });
        }
        r_.RestoreCursor(saved);
        return ctrl;
    }

    void ReadVariables(std::vector<std::unique_ptr<VariableRecord>> &variables) {
        // As with the items, a first element without an Id means that no variables are read.
        if (!First(L"Variable") || !r_.HasAttribute(L"Id"))
            return;
        Walk([&] {
            const int id = r_.GetInt(L"Id");
            // Unlike an item's Id of 0, this skips just the one variable and the walk goes on.
            if (id <= 0)
                return;
            auto *v = new VariableRecord;
            v->Id = id;
            v->Alias = r_.GetAttribute(L"Alias");
            v->SourceId = r_.GetInt(L"SourceId");
            v->ParentId = r_.GetInt(L"ParentId");
            v->TargetType = r_.GetAttribute(L"TargetType");
            v->Species = r_.GetAttribute(L"Species");
            v->AniUrl = r_.GetAttribute(L"AniUrl");
            variables.emplace_back(v);
        });
    }

    void ReadEvents() {
        if (!First(L"Event") || !r_.HasAttribute(L"Id"))
            return;
        // Ids are not tested in this walk, so events with an Id of 0 are kept too.
        Walk([&] {
            auto event = std::make_unique<EventRecord>();
            event->Id = r_.GetInt(L"Id");
            event->SubId = r_.GetInt(L"SubId");
            event->SourceStyle = r_.GetAttribute(L"SourceStyle");
            event->SourceId = r_.GetInt(L"SourceId");
            event->Flag = r_.GetAttribute(L"Flag");
            event->MainParam = r_.GetAttribute(L"MainParam");
            event->SubParam = r_.GetAttribute(L"SubParam");
            event->ParentId = r_.GetInt(L"ParentId");
            event->LinkEvent = r_.GetInt(L"LinkEvent");
            event->StartTime = r_.GetFloat(L"StartTime");
            // Radius is the one field here that keeps its initial value when the attribute is
            // missing.
            IfFloat(r_, L"Radius", event->Radius);
            // The editor's own one-shot start-up events are not kept.
            if (event->SourceStyle.Is(sc::vocab::ItemKind::App) && event->SourceId == -1)
                return;
            // The children are walked twice: this pass takes those with an Id as conditions, and
            // the next takes those with an AnimationId. Each list keeps the script's order however
            // the two sorts are mixed.
            WalkChildren([&] { ReadEventCondition(*event); });
            WalkChildren([&] {
                if (r_.HasAttribute(L"AnimationId"))
                    event->Animations.emplace_back(ReadAnimation());
            });
            // The event joins the list only when it is complete, so the early return above simply
            // discards it.
            doc_.EventList.push_back(std::move(event));
        });
    }

    void ReadEventCondition(EventRecord &event) {
        if (!r_.HasAttribute(L"Id"))
            return;
        const int id = r_.GetInt(L"Id");
        const int flag = r_.GetInt(L"Flag");
        // The number in Flag chooses the list, 1 for start and 2 for success conditions, and its
        // sign the action: positive sets a condition, negative cuts the list. Any other value, 0
        // included, is ignored.
        std::vector<std::unique_ptr<ConditionRecord>> *list = flag == 1 || flag == -1 ? &event.StartConditions
                                                              : flag == 2 || flag == -2
                                                                  ? &event.SuccessConditions
                                                                  : nullptr;
        if (!list)
            return;
        if (flag < 0) {
            // Drops the condition with that Id and all that follow it: with Ids 1, 2, 3, 4 and Id
            // 3, the first two remain. An Id that is not in the list removes nothing.
            for (int i = 0; i < std::ssize(*list); ++i)
                if (RecordAt(*list, i)->Id == id) {
                    while (std::ssize(*list) > i)
                        list->pop_back();
                    break;
                }
            return;
        }
        ConditionRecord *c = nullptr;
        // A known Id is updated rather than added again. Since the setters below touch only
        // attributes that are present, the rest of the earlier condition stays.
        for (const auto &e : *list)
            if (e->Id == id) {
                c = e.get();
                break;
            }
        if (!c) {
            c = new ConditionRecord;
            c->Id = id;
            list->emplace_back(c);
        }
        IfText(r_, L"SourceAttr", c->SourceAttr);
        IfInt(r_, L"SourceAttrID", c->SourceAttrID);
        IfText(r_, L"SourceFlag", c->SourceFlag);
        IfInt(r_, L"SourceValue", c->SourceValue);
        IfText(r_, L"TargetAttr", c->TargetAttr);
        IfInt(r_, L"TargetAttrID", c->TargetAttrID);
        IfText(r_, L"TargetFlag", c->TargetFlag);
        IfInt(r_, L"TargetValue", c->TargetValue);
    }

    AnimationRecord *ReadAnimation() {
        // Ownership passes to the caller, which has already made sure that the element has an
        // AnimationId.
        auto *a = new AnimationRecord;
        a->Method = r_.GetAttribute(L"Method");
        a->TargetStyle = r_.GetAttribute(L"TargetStyle");
        a->TargetId = r_.GetInt(L"TargetId");
        a->ParentId = r_.GetInt(L"ParentId");
        a->AnimationId = r_.GetInt(L"AnimationId");
        a->ParamType = r_.GetAttribute(L"ParamType");
        a->ParamSource = r_.GetAttribute(L"ParamSource");
        a->MainParam = r_.GetAttribute(L"MainParam");
        a->TargetType = r_.GetAttribute(L"TargetType");
        a->SubParam = r_.GetAttribute(L"SubParam");
        a->BoneAniParam = r_.GetAttribute(L"BoneAniParam");
        a->CharacterAniUrl = r_.GetAttribute(L"CharacterAniUrl");
        a->ObjectAniUrl = r_.GetAttribute(L"ObjectAniUrl");
        a->TransformX = r_.GetFloat(L"TransformX");
        a->TransformY = r_.GetFloat(L"TransformY");
        a->TransformZ = r_.GetFloat(L"TransformZ");
        // Cuts the fraction towards zero: 12.9 gives 12 and -3.7 gives -3. A NaN fails the first
        // comparison, enters that branch and becomes 0.
        const auto truncated = [this](const wchar_t *name) {
            const float v = r_.GetFloat(name);
            // Values beyond the int range saturate instead of overflowing.
            if (!(v > -2147483648.0f))
                return v != v ? 0 : INT32_MIN;
            // The limit is 2 to the 31st, which a float holds exactly. The largest int32 is one
            // less and has no exact float, so it cannot serve as the bound.
            if (!(v < 2147483648.0f))
                return INT32_MAX;
            return static_cast<int32_t>(v);
        };
        a->SkinLeft = truncated(L"SkinLeft");
        a->SkinTop = truncated(L"SkinTop");
        a->SkinRight = truncated(L"SkinRight");
        a->SkinBottom = truncated(L"SkinBottom");
        a->AttrID = r_.GetInt(L"AttrID");
        a->AttrValue = r_.GetInt(L"AttrValue");
        a->MediaUrl = r_.GetAttribute(L"MediaUrl");
        a->ParticleUrl = r_.GetAttribute(L"ParticleUrl");
        a->TextureUrl = r_.GetAttribute(L"TextureUrl");
        a->VariableId = r_.GetInt(L"VariableId");
        a->SelectType = IsTrue(r_.GetAttribute(L"SelectType"));
        // Needs TargetStyle and both file paths, so it runs after they are read. Without a
        // library, or for another target style, the two indexes keep their initial values.
        if (library_ && a->TargetStyle.Has(sc::vocab::kSpaceItem)) {
            a->BoneListIndex = Row(library_->BoneFiles, a->CharacterAniUrl);
            a->TransformListIndex = Row(library_->TransformFiles, a->ObjectAniUrl);
        }
        return a;
    }

    int Row(const std::vector<std::wstring> &files, const std::wstring &url) const {
        // Rebuilds the full path of each file and compares it exactly, case included; the first
        // match wins. For a style "A" and files walk.x and run.x, Resource\A\Mesh\run.x gives 1.
        for (size_t i = 0; i < files.size(); ++i)
            if (FormatText(L"Resource\\%s\\Mesh\\%s", Sz(settings_.StyleAlias), Sz(files[i])) == url)
                return static_cast<int>(i);
        // -1 means that the path names no file of the library list.
        return -1;
    }

    rw::XmlReader r_;
    SpaceDocument &doc_;
    ScriptSettings &settings_;
    // May be null, in which case ReadAnimation looks up no list rows.
    const AnimationLibrary *library_;
    // Both lengths are in characters and are set by Run before the first FileUrl is cut.
    size_t meshPrefix_ = 0;
    size_t mapPrefix_ = 0;
};

} // namespace

void LoadSpaceScript(const std::wstring &script, SpaceDocument &document, ScriptSettings &settings,
                     const AnimationLibrary *library) {
    // Settings are changed in place, so most values the script does not give keep what the caller
    // put there.
    Reader(document, settings, library).Run(script);
}

void LoadVariables(const std::wstring &script, std::vector<std::unique_ptr<VariableRecord>> &variables) {
    // Emptied first, so the result holds the variables of this script alone.
    variables.clear();
    // The Reader needs a document and settings to refer to; these local ones stay unused and go
    // away on return.
    SpaceDocument scratch;
    ScriptSettings settings;
    Reader(scratch, settings, nullptr).RunVariables(script, variables);
}
