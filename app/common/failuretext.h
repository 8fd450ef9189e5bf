#pragma once
#include <QString>

class Failure;

// The message the error box shows for an error that ended a command.
QString failureText(const Failure &failure);
