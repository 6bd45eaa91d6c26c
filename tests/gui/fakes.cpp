/*
 * Deletes the windows while the fakes they use still exist.
 */
#include "fakes.h"

TestApp::~TestApp() { DestroyForms(forms); }
