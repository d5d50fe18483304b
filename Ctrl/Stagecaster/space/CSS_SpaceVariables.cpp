// The MiniMeInfo and VariableCluster sections.
#include "space/CSS_Space.h"
#include "space/ScriptValues.h"
#include "space/SpaceVariable.h"

using namespace script;

void CSS_Space::ReadMiniMeInfo(XmlReader &reader) {
    const XmlNodeList *list = reader.SelectElements(L"MiniMeInfo");
    if (!list || list->Length() == 0)
        return;
    reader.SyncCurrentNode();
    const std::wstring show = reader.GetAttribute(L"Show");
    if (!show.empty())
        MiniMeShow = show == L"true";
    ReadFloat(reader, L"XPosition", MiniMeX);
    ReadFloat(reader, L"YPosition", MiniMeY);
    ReadFloat(reader, L"XSize", MiniMeXSize);
    ReadFloat(reader, L"YSize", MiniMeYSize);
    ReadFloat(reader, L"ZSize", MiniMeZSize);
}

SpaceVariable *CSS_Space::FindVariable(int id) const {
    for (INT_PTR i = 0; i < Variables.GetSize(); ++i) {
        auto *v = static_cast<SpaceVariable *>(Variables[i]);
        if (v->Id == id)
            return v;
    }
    return nullptr;
}

void CSS_Space::ReadVariableCluster(XmlReader &reader) {
    bool ended = false;
    // The variables by Id (the first of each Id) while the section is read, so that n variables
    // read in linear time.
    RecordIdIndex<int, SpaceVariable> index;
    index.Build(Variables, [](const SpaceVariable *v) { return v->Id; });
    index.Reserve(CountElements(reader, L"Variable"));
    WalkElements(reader, L"Variable", [&] {
        if (ended)
            return;
        const int id = IntOrZero(reader, L"Id");
        if (id < 0) {
            ended = true;
            if (Play.KeepVariables() && id == -1)
                return;
            // -Id as a wider integer: the closing Id written after a variable of the largest Id
            // (-2147483648) then lies above every Id and deletes nothing.
            const long long n = -static_cast<long long>(id);
            for (INT_PTR i = Variables.GetSize() - 1; i >= 0; --i) {
                auto *v = static_cast<SpaceVariable *>(Variables[i]);
                if (v->Id >= n) {
                    index.Erase(v->Id);
                    delete v;
                    Variables.RemoveAt(i);
                }
            }
            return;
        }
        if (id == 0)
            return;
        SpaceVariable *v = index.Find(id);
        if (!v) {
            v = new SpaceVariable;
            v->Id = id;
            Variables.Add(v);
            index.Add(id, v);
        }
        // An absent attribute empties the field.
        if (!ReadString(reader, L"Alias", v->Alias))
            v->Alias.clear();
        v->SourceId = IntOrZero(reader, L"SourceId");
        v->ParentId = IntOrZero(reader, L"ParentId");
        if (!ReadString(reader, L"TargetType", v->TargetType))
            v->TargetType.clear();
        if (!ReadString(reader, L"Species", v->Species))
            v->Species.clear();
        if (!ReadString(reader, L"AniUrl", v->AniUrl))
            v->AniUrl.clear();
    });
}

void CSS_Space::FreeVariables() {
    for (INT_PTR i = 0; i < Variables.GetSize(); ++i)
        delete static_cast<SpaceVariable *>(Variables[i]);
    Variables.RemoveAll();
}
