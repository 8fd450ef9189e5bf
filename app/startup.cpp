#include "app/startup.h"
#include "app/common/application.h"
#include "app/common/terminationsignals.h"
#include "app/common/toolkittranslations.h"
#include "app/forms.h"
#include "app/pelmoraMain/mainwindow.h"

#include <exception>
#include <memory>

namespace Startup {

int run(int &argc, char **argv, const std::function<void(PelmoraApplication &)> &afterShow)
{
    PelmoraApplication app(argc, argv);
    installToolkitTranslations(app);
    // A kill, a shutdown or the end of the session ends the program as closing the main window does.
    TerminationSignals::quitOnTermination(app);
    std::unique_ptr<Forms> forms;
    try {
        forms = std::make_unique<Forms>();
        forms->mainWindow()->show();
        if (afterShow)
            afterShow(app);
        app.exec();
    } catch (const std::exception &error) {
        // An error that escapes window creation or the event loop ends the program.
        PelmoraApplication::handleException(error);
    }
    forms.reset();
    return 0;
}

} // namespace Startup
