/*
 * Creates the window from Form2Definition and publishes it through Form2 while it lives.
 */
#include "wizard/win32/Unit2.h"

TForm2* Form2 = nullptr;

TForm2::TForm2() : TDefinedWindow(Form2Definition) {
    Create();
    Form2 = this;
}

TForm2::~TForm2() {
    if (Form2 == this) Form2 = nullptr;
}
