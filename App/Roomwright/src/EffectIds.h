// The ids of the action editor's controls (the window's object names are these numbers).
#pragma once

namespace rw {

enum EffectId : int {
    // Action: the source, the chain's Actions and what follows them.
    IDC_EFFECT_TYPE = 1192,
    IDC_EFFECT_ALIAS = 1193,
    IDC_ACTION_LIST = 1287,
    IDC_ADD_ACTION = 1199,
    IDC_REMOVE_ACTION = 1202,
    IDC_NEXT_ACTION_LIST = 1215,
    IDC_EFFECT_SET = 1075,
    IDC_EFFECT_CLOSE = 1077,
    // AnimationTarget: the Animations of the Action, their target and command.
    IDC_ANIMATION_COMBO = 1195,
    IDC_ADD_ANIMATION = 1196,
    IDC_REMOVE_ANIMATION = 1197,
    IDC_TARGET_TYPE_LIST = 1025,
    IDC_TARGET_ALIAS_LIST = 1021,
    IDC_CTRL_ITEM_LIST = 1024,
    IDC_COMMAND_LIST = 1016,
    // Animation File.
    IDC_BONE_ANIMATION_LIST = 1028,
    IDC_TRANSFORM_ANIMATION_LIST = 1018,
    IDC_PARTICLE_LIST = 1081,
    IDC_TEXTURE_LIST = 1084,
    IDC_SOUND_FILE = 1204,
    IDC_SOUND = 1217,
    // Animation Data.
    IDC_MAIN_DATA_CAPTION = 1279,
    IDC_MAIN_DATA = 1203,
    IDC_BROWSE = 1205,
    IDC_ATTR_ALIAS_COMBO = 1280,
    IDC_ATTR_COMBO = 1281,
    IDC_TRANSFORMX_CAPTION = 1276,
    IDC_TRANSFORMX = 1248,
    IDC_SKIN_LEFT_CAPTION = 1282,
    IDC_SKIN_LEFT = 1320,
    IDC_SKIN_TOP_CAPTION = 1284,
    IDC_SKIN_TOP = 1106,
    IDC_SKIN_RIGHT_CAPTION = 1288,
    IDC_SKIN_RIGHT = 1113,
    IDC_SKIN_BOTTOM_CAPTION = 1289,
    IDC_SKIN_BOTTOM = 1134,
    IDC_DATA_TYPE_LIST = 1251,
    IDC_PARAM_TYPE_COMBO = 1247,
    IDC_SPECIES_COMBO = 1246,
    IDC_BONE_COMBO = 1245,
    IDC_VARIABLE_LIST = 1283,
    IDC_ADD_TO_VARIABLE = 1305,
    IDC_DELETE_FROM_VARIABLE = 1304,
    IDC_LOAD_VAR = 1300,
    IDC_RESET_VAR = 1301,
    IDC_SHORTEST_ITEM = 1263,
    IDC_START_TIME = 1316,
    // Action Start Condition: number, source attribute, flag and value, target attribute, flag
    // and value, "+" and "-".
    IDC_START_NUMBER = 1273,
    IDC_START_SOURCE_ATTR = 1270,
    IDC_START_SOURCE_FLAG = 1169,
    IDC_START_SOURCE_VALUE = 1125,
    IDC_START_TARGET_ATTR = 1162,
    IDC_START_TARGET_FLAG = 1165,
    IDC_START_TARGET_VALUE = 1275,
    IDC_START_ADD = 1271,
    IDC_START_REMOVE = 1153,
    // Action Sucess Condition, in the same order.
    IDC_SUCCESS_NUMBER = 1274,
    IDC_SUCCESS_SOURCE_ATTR = 1167,
    IDC_SUCCESS_SOURCE_FLAG = 1177,
    IDC_SUCCESS_SOURCE_VALUE = 1130,
    IDC_SUCCESS_TARGET_ATTR = 1171,
    IDC_SUCCESS_TARGET_FLAG = 1175,
    IDC_SUCCESS_TARGET_VALUE = 1118,
    IDC_SUCCESS_ADD = 1272,
    IDC_SUCCESS_REMOVE = 1157,
    IDC_ACTOR_DISTANCE = 1302,
};

// The place of each control of a condition group in kConditionGroupIds.
enum ConditionControl : int {
    kConditionNumber,
    kConditionSourceAttr,
    kConditionSourceFlag,
    kConditionSourceValue,
    kConditionTargetAttr,
    kConditionTargetFlag,
    kConditionTargetValue,
    kConditionAdd,
    kConditionRemove,
    kConditionControls
};

// The controls of the start (0) and success (1) condition groups.
inline constexpr int kConditionGroupIds[2][kConditionControls] = {
    {IDC_START_NUMBER, IDC_START_SOURCE_ATTR, IDC_START_SOURCE_FLAG, IDC_START_SOURCE_VALUE,
     IDC_START_TARGET_ATTR, IDC_START_TARGET_FLAG, IDC_START_TARGET_VALUE, IDC_START_ADD,
     IDC_START_REMOVE},
    {IDC_SUCCESS_NUMBER, IDC_SUCCESS_SOURCE_ATTR, IDC_SUCCESS_SOURCE_FLAG, IDC_SUCCESS_SOURCE_VALUE,
     IDC_SUCCESS_TARGET_ATTR, IDC_SUCCESS_TARGET_FLAG, IDC_SUCCESS_TARGET_VALUE, IDC_SUCCESS_ADD,
     IDC_SUCCESS_REMOVE}};

} // namespace rw
