#include "app/startup.h"
#include "app/common/application.h"
#include "app/common/failuretext.h"
#include "app/common/terminationsignals.h"
#include "app/common/toolkittranslations.h"
#include "app/forms.h"
#include "app/mainwindow/mainwindow.h"
#include "core/themelisting.h"
#include "platform/paths.h"

#include <exception>
#include <memory>

namespace Startup {

int run(int &argc, char **argv, const std::function<void(PelmoraApplication &)> &afterShow)
{
    // The themes of the folder the program starts in are read and sorted on a
    // thread of their own from the first moment, while the toolkit starts and
    // the main window is built; the window shows them when it is ready.
    ThemeListing themes = ThemeListing::start(Paths::currentDirectory());
    PelmoraApplication app(argc, argv);
    installToolkitTranslations(app);
    // A kill, a shutdown or the end of the session ends the program as closing the main window does.
    TerminationSignals::quitOnTermination(app);
    std::unique_ptr<Forms> forms;
    try {
        forms = std::make_unique<Forms>(DesktopGeometry::screens(), std::move(themes));
        forms->mainWindow()->show();
        if (afterShow)
            afterShow(app);
        app.exec();
    } catch (const std::exception &error) {
        // An error that escapes window creation ends the program.
        showFailure(error);
    }
    forms.reset();
    return 0;
}

} // namespace Startup
