#include "FailureReport.h"
#include "Vellicor.h"

#include "platform/Entry.h"
#include "platform/ErrorBox.h"

#include <iostream>

namespace
{
void showFailureBox(const std::string& text)
{
    showErrorBox(text.c_str(), "An exception has occurred!");
}
} // namespace

int vellicorMain(const std::vector<std::string>& arguments)
{
    Vellicor app;
    for (const std::string& argument : arguments)
        if (argument == "--no-dialog")
            app.startWithSavedSettings();
        else // a typo must not pass for a start as asked
            std::cerr << "vellicor: unknown argument \"" << argument
                      << "\" ignored (the one argument is --no-dialog)\n";
    return runReportingFailures([&app] { app.run(); }, showFailureBox);
    // the box was the report; the destructor runs after it
}
