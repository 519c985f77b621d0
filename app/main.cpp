#include "FailureReport.h"
#include "Vellicor.h"

#include "platform/Entry.h"
#include "platform/ErrorBox.h"

namespace
{
void showFailureBox(const std::string& text)
{
    showErrorBox(text.c_str(), "An exception has occurred!");
}
} // namespace

int vellicorMain()
{
    Vellicor app;
    return runReportingFailures([&app] { app.run(); }, showFailureBox);
    // the box was the report; the destructor runs after it
}
