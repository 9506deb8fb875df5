// qv/shell/gtk_dialogs.cpp - GtkFileChooserNative and GtkMessageDialog with async answers.
#include "gtk/gtk_dialogs.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace qv::shell {
namespace {

struct FileRequest {
  FileDialogDone done;
};

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<FileRequest> request(static_cast<FileRequest*>(data));
  std::optional<std::filesystem::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::filesystem::path(name);
      g_free(name);
    }
  }
  g_object_unref(dialog);
  request->done(std::move(chosen));
}

struct MessageRequest {
  MessageDialogDone done;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<MessageRequest> request(static_cast<MessageRequest*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  request->done(response == GTK_RESPONSE_OK);
}

GtkFileChooserAction action_for(FileDialogKind kind) {
  switch (kind) {
    case FileDialogKind::OpenFile: return GTK_FILE_CHOOSER_ACTION_OPEN;
    case FileDialogKind::SaveFile: return GTK_FILE_CHOOSER_ACTION_SAVE;
    case FileDialogKind::PickFolder: return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  }
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

GtkMessageType message_type(MessageLevel level) {
  switch (level) {
    case MessageLevel::Info: return GTK_MESSAGE_INFO;
    case MessageLevel::Warning: return GTK_MESSAGE_WARNING;
    case MessageLevel::Error: return GTK_MESSAGE_ERROR;
  }
  return GTK_MESSAGE_INFO;
}

}  // namespace

void show_gtk_file_dialog(GtkWindow* parent, FileDialogOptions options, FileDialogDone done) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(options.title.c_str(), parent, action_for(options.kind), nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (options.kind == FileDialogKind::SaveFile) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!options.default_name.empty()) {
      gtk_file_chooser_set_current_name(chooser, options.default_name.c_str());
    }
  }
  if (!options.start_folder.empty()) {
    gtk_file_chooser_set_current_folder(chooser, options.start_folder.c_str());
  }
  for (const FileFilter& filter : options.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      std::string upper = extension;
      for (char& c : upper) {
        c = g_ascii_toupper(c);
      }
      gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
      gtk_file_filter_add_pattern(gtk_filter, ("*." + upper).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), new FileRequest{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void show_gtk_message_dialog(GtkWindow* parent, MessageDialogOptions options, MessageDialogDone done) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, message_type(options.level),
                                             options.ask ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                             options.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new MessageRequest{std::move(done)});
  gtk_widget_show(dialog);
}

}  // namespace qv::shell
