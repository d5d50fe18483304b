// The attribute windows' fixed layouts: group boxes and controls built from tables of rectangles
// (pixels as drawn for the 8-point dialog font; the window lays them out with its own font), each
// named by its resource id, and the data exchange of their texts.
#pragma once

#include <map>
#include <span>
#include <string>

class QWidget;

enum class CtlKind { Static, Edit, List, Button, Check, DropList, Trackbar };

struct CtlSpec {
    int id;
    CtlKind kind;
    const char *text;
    int x, y, w, h;
};

struct GroupSpec {
    int id;
    const char *text;
    int x, y, w, h;
};

// Creates the group boxes, then the controls, as children of `parent`; buttons never become the
// window's default. The controls by id.
std::map<int, QWidget *> BuildControlTable(QWidget *parent, std::span<const GroupSpec> groups,
                                           std::span<const CtlSpec> controls);

// Data exchange: with `save` the edits' texts go into `texts`; without, the edits whose text
// differs and the labels take theirs from `texts`.
void ExchangeTexts(const std::map<int, QWidget *> &controls, std::span<const int> edits,
                   std::span<const int> labels, std::map<int, std::wstring> &texts, bool save);
