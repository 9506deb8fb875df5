// qv/shell/gtk_dialogs.hpp - native file choosers and message boxes, modal to a window.
//
// File dialogs use GtkFileChooserNative, so a desktop portal shows them where one runs. Both kinds
// answer later, on the GTK main thread, through the completion callback.
//
// Lives on: the GTK main thread.
#pragma once

#include "qv/shell/dialogs.hpp"

extern "C" {
typedef struct _GtkWindow GtkWindow;
}

namespace qv::shell {

void show_gtk_file_dialog(GtkWindow* parent, FileDialogOptions options, FileDialogDone done);
void show_gtk_message_dialog(GtkWindow* parent, MessageDialogOptions options, MessageDialogDone done);

}  // namespace qv::shell
