/*
 * Runs the window definition checks and main window tests together.
 */
#include "GuiTestMain.h"
#include "MainWindowTest.h"
#include "WindowDefinitionTest.h"

int main(int argc, char** argv) { return RunWindowTests<TWindowDefinitionTest, TMainWindowTest>(argc, argv); }
