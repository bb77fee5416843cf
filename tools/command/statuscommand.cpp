#include "command_p.h"
namespace AmbrixCommand {
Command statusCommand() { Command c; c.name = QStringLiteral("status"); c.summary = QStringLiteral("stub"); c.run = [](const QCommandLineParser &, Output &) { return 0; }; return c; }
QList<Command> switchCommands() { return {}; }
QList<Command> auditCommands() { return {}; }
}
