// TForm2: the power-cycle notice, built from the window definition Unit2.ui. It is created at
// start-up and never shown: the advice the user does see stands on page 3 of the main window.
#pragma once

#include <QtWidgets/QDialog>

#include "ui_Unit2.h"

class TForm2Components : public Ui::TForm2 {
public:
    explicit TForm2Components(QDialog* window) { setupUi(window); }
};

class TForm2 : public QDialog, public TForm2Components {
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;
};

extern TForm2* Form2;
