// The library's object edit page: a page of the tab area with an image button, a view choice
// and a path, which does nothing of its own.
#pragma once

#include <QWidget>

class CObjectEditDlg : public QWidget {
    Q_OBJECT
public:
    explicit CObjectEditDlg(QWidget *parent = nullptr);
    bool Create(QWidget *parent);
};
