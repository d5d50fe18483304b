// "Particle Item": the fields of one particle item, kept hidden by the particle page; its
// Close button hides it.
#pragma once

#include <QDialog>

class CParticleItemDlg : public QDialog {
    Q_OBJECT
public:
    explicit CParticleItemDlg(QWidget *parent = nullptr);
    bool Create(QWidget *parent);

public slots:
    void accept() override { hide(); }
};
