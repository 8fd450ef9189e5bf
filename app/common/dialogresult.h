#pragma once

// The results of the program's modal dialogs and message boxes, in the
// classic codes: 1 OK, 2 Cancel, 6 Yes.
namespace DialogResult {
enum : int { Ok = 1, Cancel = 2, Yes = 6 };
}
