// The editor's fixed window layouts: controls built from tables of rows (resource id, kind,
// caption, rectangle in the window's layout units, style), each named by its id, and the data
// exchange of their texts.
#pragma once

#include <map>
#include <span>
#include <string>

class QWidget;

enum class CtlKind {
    Static,
    Group,
    Edit,
    Text, // a plain text of many lines
    List,
    Tree,
    Button,
    Check,
    Radio,
    DropList,
    Trackbar,
    VScroll,
    HScroll,
    Tabs, // a strip of tabs, its pages shown by the window
    Pane  // an empty area the window fills with pages of its own
};

// How a row's control differs from the plain control of its kind.
enum CtlStyle : unsigned {
    kCtlPlain = 0,
    kCtlToggle = 1u << 0, // a button that stays down until pressed again
    kCtlNumber = 1u << 1, // an edit that takes digits only
    kCtlPixels = 1u << 2, // at its rectangle in pixels, never laid out with the window's font
};

struct CtlSpec {
    int id; // 0: a caption or frame the window never reaches again, left unnamed
    CtlKind kind;
    const char *text;
    int x, y, w, h;
    unsigned style = kCtlPlain;
};

// Creates the rows' controls in order as children of `parent` (earlier rows stack below later
// ones, so frames come first); buttons never become the window's default. The named controls by
// id.
std::map<int, QWidget *> BuildControlTable(QWidget *parent, std::span<const CtlSpec> rows);

// Data exchange: with `save` the edits' texts go into `texts`; without, the edits whose text
// differs and the labels take theirs from `texts`.
void ExchangeTexts(const std::map<int, QWidget *> &controls, std::span<const int> edits,
                   std::span<const int> labels, std::map<int, std::wstring> &texts, bool save);
