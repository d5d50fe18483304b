// The plug-in's one class descriptor: makes Rigwriter exporters for the host.
#pragma once

#include <maxsdk/max.h>

class RigwriterClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 1; }
    void *Create(BOOL loading = FALSE) override;
    const char *ClassName() override;
    // This places the plug-in among the host's scene exporters. Create returns a bare void
    // pointer, so the object behind it must be a SceneExport.
    SClass_ID SuperClassID() override { return SCENE_EXPORT_CLASS_ID; }
    Class_ID ClassID() override { return RIGWRITER_CLASS_ID; }
    const char *Category() override;
    const char *InternalName() override { return "Rigwriter"; }
    HINSTANCE HInstance() override;

    // The host tells plug-in classes apart by this pair, so it must stay unique.
    static constexpr Class_ID RIGWRITER_CLASS_ID{0x85748d3a, 0x8558bf4e};
};

RigwriterClassDesc *GetRigwriterDesc();
