// Native file drops on the window, handed to the page as paths.
#include "gtk_app.hpp"

namespace kelvora::shell {
std::vector<std::string> local_paths_of_uris(char** uris) {
  std::vector<std::string> paths;
  for (char** u = uris; u && *u; ++u) {
    gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
    if (path) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  return paths;
}

// ---- file drops: taken here, because the web view's own drop gives the page
// no paths and may navigate to the dropped file.

gboolean GtkShellApp::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                   guint time, gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  bool has_uris = false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) has_uris = true;
  }
  if (!has_uris) return FALSE;
  self->drop_pending_ = true;
  gtk_drag_get_data(widget, context, uri_list, time);
  return TRUE;
}

void GtkShellApp::on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                        GtkSelectionData* selection, guint, guint time,
                                        gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  if (!self->drop_pending_) return;  // the web view's own request during the drag
  self->drop_pending_ = false;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  gchar** uris = gtk_selection_data_get_uris(selection);
  std::vector<std::string> paths = local_paths_of_uris(uris);
  g_strfreev(uris);
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  if (!paths.empty()) {
    self->handle_->emit(kFileDropEvent, json_text(Json{{"paths", paths}}));
  }
}

}  // namespace kelvora::shell
