// The ids of the smaller editor windows' controls, one namespace a window (the windows' object
// names are these numbers).
#pragma once

// The about box (CAboutDlg).
namespace about_ids {
enum : int {
    IDC_ABOUT_TEXT = 1419,
    IDC_ABOUT_ICON = 1420,
};
} // namespace about_ids

// The add-library window (CAddLibraryDlg).
namespace add_library_ids {
enum : int {
    IDC_LIBRARY_ALIAS = 1004,
    IDC_LIBRARY_FILES = 1186,
    IDC_LIBRARY_ADD = 1030,
    IDC_LIBRARY_CLOSE = 1027,
};
} // namespace add_library_ids

// The add-variable window (CAddVariableDlg).
namespace add_variable_ids {
enum : int {
    IDC_VARIABLE_NAME = 1308,
    IDC_VARIABLE_OK = 1307,
    IDC_VARIABLE_CANCEL = 1306,
};
} // namespace add_variable_ids

// The avatar window (CAvatarInfoDlg).
namespace avatar_info_ids {
enum : int {
    IDC_POSITION_X = 1311,
    IDC_POSITION_Y = 1104,
    IDC_SIZE_X = 1119,
    IDC_SIZE_Y = 1126,
    IDC_SIZE_Z = 1131,
    IDC_SHOW_AVATAR = 1261,
    IDC_AVATAR_SET = 1309,
    IDC_AVATAR_CLOSE = 1310,
};
} // namespace avatar_info_ids

// The event information window (CEventInfoDlg).
namespace event_info_ids {
enum : int {
    IDC_EVENT_LINES = 1254,
    IDC_EVENT_INFO_CLOSE = 1318,
};
} // namespace event_info_ids

// The full-screen settings window (CFullScreenInfo).
namespace full_screen_ids {
enum : int {
    IDC_SCREEN_SIZE = 1415,
    IDC_PIXEL_COLOR = 1414,
    IDC_FULL_SCREEN_SET = 1413,
    IDC_FULL_SCREEN_CLOSE = 1324,
};
} // namespace full_screen_ids

// The help window (CHelpDlg).
namespace help_ids {
enum : int {
    IDC_HELP_MOVIE = 1213,
};
} // namespace help_ids

// The library window (CLibraryDlg).
namespace library_ids {
enum : int {
    IDC_LIBRARY_TABS = 1046,
    IDC_LIBRARY_PAGE = 1048,
    IDC_LIBRARY_LIST = 1067,
    IDC_LIBRARY_ADD = 1068,
    IDC_LIBRARY_REMOVE = 1070,
    IDC_EDIT_PARTICLE = 1073,
    IDC_LIBRARY_EDIT = 1036,
    IDC_LIBRARY_EXECUTE = 1034,
    IDC_LIBRARY_CLOSE = 1071,
};
} // namespace library_ids

// The message window (CMessageDlg).
namespace message_ids {
enum : int {
    IDC_MESSAGE_TEXT = 1332,
};
} // namespace message_ids

// The new-project window (CNewProjectDlg).
namespace new_project_ids {
enum : int {
    IDC_PROJECT_ALIAS = 1064,
    IDC_PROJECT_CREATE = 1065,
    IDC_PROJECT_CLOSE = 1066,
};
} // namespace new_project_ids

// The node selection window (CNodeSelect).
namespace node_select_ids {
enum : int {
    IDC_NODE_LIST = 1206,
    IDC_NODE_ALIAS = 1209,
    IDC_NODE_POSX = 1210,
    IDC_NODE_POSY = 1208,
    IDC_NODE_POSZ = 1212,
    IDC_NODE_SIZEX = 1214,
    IDC_NODE_SIZEY = 1216,
    IDC_NODE_SIZEZ = 1218,
    IDC_NODE_ROTATEX = 1220,
    IDC_NODE_ROTATEY = 1221,
    IDC_NODE_ROTATEZ = 1224,
    IDC_NODE_SET = 1207,
};
} // namespace node_select_ids

// The object editing window (CObjectEditDlg).
namespace object_edit_ids {
enum : int {
    IDC_OBJECT_LOAD = 1146,
    IDC_OBJECT_SAVE = 1149,
    IDC_OBJECT_VIEW = 1155,
    IDC_OBJECT_PATH = 1098,
};
} // namespace object_edit_ids

// The particle script window (CParticleDlg).
namespace particle_ids {
enum : int {
    IDC_PARTICLE_SCRIPT = 1235,
    IDC_PARTICLE_SAVE = 1097,
};
} // namespace particle_ids

// The particle item window (CParticleItemDlg).
namespace particle_item_ids {
enum : int {
    IDC_PARTICLE_ITEM_CLOSE = 1127,
};
} // namespace particle_item_ids

// The resource selection window (CResourceSelectDlg).
namespace resource_select_ids {
enum : int {
    IDC_SELECT_SINGLE = 1226,
    IDC_SELECT_MULTI = 1228,
    IDC_SELECT_OK = 1225,
    IDC_SELECT_CANCEL = 1227,
};
} // namespace resource_select_ids

// The species selection window (CSpicesSelectDlg).
namespace species_select_ids {
enum : int {
    IDC_CHARACTER_ITEM = 1230,
    IDC_NPC_ITEM = 1231,
    IDC_OBJECT_ITEM = 1232,
    IDC_SPECIES_OK = 1234,
    IDC_SPECIES_CANCEL = 1151,
};
} // namespace species_select_ids

// The template list window (CTemplatelist).
namespace template_list_ids {
enum : int {
    IDC_TEMPLATE_LIST = 1183,
    IDC_TEMPLATE_SET = 1185,
    IDC_TEMPLATE_CLOSE = 1184,
};
} // namespace template_list_ids

// The texture animation window (CTextureDlg).
namespace texture_ids {
enum : int {
    IDC_IMAGE_LIST = 1253,
    IDC_IMAGE_POSX = 1315,
    IDC_IMAGE_POSY = 1105,
    IDC_IMAGE_POSZ = 1112,
    IDC_IMAGE_SIZEX = 1120,
    IDC_LOOP = 1262,
    IDC_ADD_IMAGE = 1314,
    IDC_REMOVE_IMAGE = 1312,
    IDC_MOVE_UP = 1154,
    IDC_MOVE_DOWN = 1160,
    IDC_TEXTURE_SAVE = 1313,
};
} // namespace texture_ids
