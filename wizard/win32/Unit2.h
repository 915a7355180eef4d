// TForm2: the power-cycle notice, built from the window definition Unit2.ui. It is created at
// start-up and never shown: the advice the user does see stands on page 3 of the main window.
#pragma once

#include "wizard/win32/DefinedWindow.h"

class TForm2 final : public TDefinedWindow {
public:
    TForm2();
    ~TForm2() override;
};

extern TForm2* Form2;
