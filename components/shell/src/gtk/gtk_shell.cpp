// qv/shell/gtk_shell.cpp - the shell's core over the GTK frontend.
#include "qv/shell/gtk_shell.hpp"

#include "gtk/gtk_frontend.hpp"

namespace qv::shell {

GtkShell::GtkShell(ShellConfig config) : ShellBase(std::move(config), std::make_unique<GtkFrontend>()) {}

GtkShell::~GtkShell() = default;

}  // namespace qv::shell
