/*
 * Defines the start-up script as one constant wide string of six lines separated by CR LF.
 */
#include "control/DefaultSpaceScript.h"

const wchar_t *const DefaultSpaceScript =
    L"<SpaceInfo>\r\n<Resource Caption='' DefaultPath='' RenderMethod='character' ShadowMethod='mirror'>\r\n"
    L"<BackId='1' Alias='Sample' FileUrl='' Top='' Bottom='' Right='' Left=''>\r\n</Back>\r\n</Resource>\r\n"
    L"</SpaceInfo>";
