/*
 * Builds the GTK main window behind IMainWindowView: a notebook with a scrolled preview drawing
 * area and a summary tree, a progress bar, a status label, and a hidden tray icon whose menu
 * offers Stop. Preview frames are copied into a cached cairo image surface, at most once every 50
 * ms, and the draw handler paints that surface. Summary rows become a tree store nested by depth,
 * and a test hook can dump them to a file. Closing the window and the tray menu item both end in
 * RequestStop, which raises OnStopRequested. CreateMainWindowView picks this view only when a
 * display is present and GTK starts.
 */
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "ui/MainWindowView.h"

namespace rwt {

namespace {

// Default window size in pixels; the user can still resize the window.
constexpr int kWindowWidth = 483;
constexpr int kWindowHeight = 552;
// Minimum spacing between two preview copies in RefreshPreview; frames that arrive sooner are
// dropped, not queued.
constexpr int kPreviewRefreshMs = 50;

// Column indices of the summary tree store. Their order must match the types passed to
// gtk_tree_store_new, and kColumnCount (3) is the count.
enum SummaryColumn { kChecked, kText, kWeight, kColumnCount };

// The main window as GTK widgets: a notebook with the preview and the
// summary, a progress bar, a two-panel status bar and a tray icon whose menu
// has "&Stop".
class GtkMainView : public IMainWindowView {
 public:
  // The window stays hidden until SetVisible(true), and the tray icon until SetTrayActive(true).
  // Every signal handler receives this as user data, so the object must outlive the widgets; the
  // destructor ensures that by destroying them.
  GtkMainView() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), kWindowWidth, kWindowHeight);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    // Returning TRUE stops GTK's default handling, so closing does not destroy the window; the
    // request goes through OnStopRequested and the owner decides what happens.
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       static_cast<GtkMainView*>(self)->RequestStop();
                       return TRUE;
                     }),
                     this);

    GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), layout);

    GtkWidget* pages = gtk_notebook_new();
    gtk_box_pack_start(GTK_BOX(layout), pages, TRUE, TRUE, 0);

    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    preview_ = gtk_drawing_area_new();
    // Returning FALSE lets further draw handlers run after the cached surface is painted.
    g_signal_connect(preview_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
                       static_cast<GtkMainView*>(self)->DrawPreview(cr);
                       return FALSE;
                     }),
                     this);
    gtk_container_add(GTK_CONTAINER(scroll), preview_);
    gtk_notebook_append_page(GTK_NOTEBOOK(pages), scroll, BoldLabel("Preview"));

    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
    // ShowSummary always writes FALSE into the toggle column; the weight column carries
    // PANGO_WEIGHT_BOLD or PANGO_WEIGHT_NORMAL for each row.
    store_ = gtk_tree_store_new(kColumnCount, G_TYPE_BOOLEAN, G_TYPE_STRING, G_TYPE_INT);
    tree_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store_));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tree_), FALSE);
    gtk_tree_view_set_enable_tree_lines(GTK_TREE_VIEW(tree_), TRUE);
    gtk_tree_view_set_grid_lines(GTK_TREE_VIEW(tree_), GTK_TREE_VIEW_GRID_LINES_HORIZONTAL);
    GtkTreeViewColumn* column = gtk_tree_view_column_new();
    GtkCellRenderer* check = gtk_cell_renderer_toggle_new();
    gtk_tree_view_column_pack_start(column, check, FALSE);
    gtk_tree_view_column_add_attribute(column, check, "active", kChecked);
    GtkCellRenderer* text = gtk_cell_renderer_text_new();
    // Every summary row uses this fixed font, regardless of the theme.
    g_object_set(text, "family", "Arial", "size-points", 9.0, NULL);
    gtk_tree_view_column_pack_start(column, text, TRUE);
    gtk_tree_view_column_add_attribute(column, text, "text", kText);
    gtk_tree_view_column_add_attribute(column, text, "weight", kWeight);
    gtk_tree_view_append_column(GTK_TREE_VIEW(tree_), column);
    GtkWidget* treeScroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(treeScroll), tree_);
    gtk_container_add(GTK_CONTAINER(frame), treeScroll);
    gtk_notebook_append_page(GTK_NOTEBOOK(pages), frame, BoldLabel("Summary"));

    progress_ = gtk_progress_bar_new();
    // A width of -1 keeps the natural width; only the height is fixed, at 18 pixels.
    gtk_widget_set_size_request(progress_, -1, 18);
    gtk_box_pack_start(GTK_BOX(layout), progress_, FALSE, FALSE, 0);

    GtkWidget* status = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* statusCaption = gtk_label_new("Status:");
    gtk_widget_set_size_request(statusCaption, 50, -1);
    status_ = gtk_label_new("Ready");
    gtk_label_set_xalign(GTK_LABEL(status_), 0);
    gtk_box_pack_start(GTK_BOX(status), statusCaption, FALSE, FALSE, 2);
    gtk_box_pack_start(GTK_BOX(status), status_, TRUE, TRUE, 2);
    gtk_box_pack_start(GTK_BOX(layout), status, FALSE, FALSE, 2);

    // GtkStatusIcon is deprecated in GTK 3, which is why each use is wrapped in warning
    // suppression.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    tray_ = gtk_status_icon_new_from_icon_name("video-x-generic");
    gtk_status_icon_set_visible(tray_, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    menu_ = gtk_menu_new();
    GtkWidget* stop = gtk_menu_item_new_with_mnemonic("_Stop");
    g_signal_connect(stop, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer self) {
                       static_cast<GtkMainView*>(self)->RequestStop();
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), stop);
    gtk_widget_show_all(menu_);
    // A left click (activate) and a right click (popup-menu) both open the same menu at the
    // pointer.
    auto showMenu = +[](GtkStatusIcon*, gpointer self) {
      gtk_menu_popup_at_pointer(GTK_MENU(static_cast<GtkMainView*>(self)->menu_), nullptr);
    };
    g_signal_connect(tray_, "activate", G_CALLBACK(showMenu), this);
    g_signal_connect(tray_, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer self) {
                       gtk_menu_popup_at_pointer(GTK_MENU(static_cast<GtkMainView*>(self)->menu_), nullptr);
                     }),
                     this);
  }

  // The order is: the preview surface, then the window with all its children, then the menu, which
  // has no parent container, then the tray icon, and finally this view's own reference to the
  // store.
  ~GtkMainView() override {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
    if (window_ != nullptr) gtk_widget_destroy(window_);
    if (menu_ != nullptr) gtk_widget_destroy(menu_);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (tray_ != nullptr) g_object_unref(tray_);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(store_);
  }

  void SetCaption(const std::string& caption) override {
    gtk_window_set_title(GTK_WINDOW(window_), caption.c_str());
  }
  void SetVisible(bool visible) override {
    if (visible) {
      gtk_widget_show_all(window_);
    } else {
      gtk_widget_hide(window_);
    }
  }
  void SetTrayActive(bool active) override {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_visible(tray_, active);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  void SetTrayHint(const std::string& hint) override {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_tooltip_text(tray_, hint.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  void SetStatusText(const std::string& text) override { gtk_label_set_text(GTK_LABEL(status_), text.c_str()); }
  // Maps 0..100 onto GTK's 0.0..1.0 fraction; for example, 37 becomes 0.37.
  void SetProgress(int percent) override {
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_), percent / 100.0);
  }
  // Sizes the drawing area to the stage, so the scrolled window shows scroll bars when the stage
  // is larger than the page.
  void SetPreviewSize(int width, int height) override { gtk_widget_set_size_request(preview_, width, height); }

  // Rebuilds the tree from flat rows whose depth gives the nesting. parents holds the last row at
  // each level: for depths 0, 1, 2, 1, resize(1) attaches the fourth row under the first.
  void ShowSummary(const std::vector<SummaryRow>& rows) override {
    gtk_tree_store_clear(store_);
    std::vector<GtkTreeIter> parents;
    for (const SummaryRow& row : rows) {
      // A depth equal to parents.size() makes the row a child of the last row, and smaller depths
      // climb back up. A negative depth, or one more than a level deeper than the previous row,
      // skips the row.
      if (row.depth < 0 || row.depth > static_cast<int>(parents.size())) continue;
      parents.resize(row.depth);
      GtkTreeIter item;
      gtk_tree_store_append(store_, &item, parents.empty() ? nullptr : &parents.back());
      gtk_tree_store_set(store_, &item, kChecked, FALSE, kText, row.text.c_str(), kWeight,
                         row.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL, -1);
      parents.push_back(item);
    }
    gtk_tree_view_expand_all(GTK_TREE_VIEW(tree_));
    DumpSummary();
  }

  // Copies the driver's picture into surface_ and schedules a redraw. A missing or empty picture
  // leaves the previous frame on screen.
  void RefreshPreview(const PlatformBitmap* picture) override {
    if (picture == nullptr || picture->width <= 0 || picture->height <= 0) return;
    auto now = std::chrono::steady_clock::now();
    // The first frame always passes because surface_ is still null; later frames within 50 ms of
    // the last copy are ignored.
    if (surface_ != nullptr && now - lastRefresh_ < std::chrono::milliseconds(kPreviewRefreshMs)) return;
    lastRefresh_ = now;
    // The surface is reused and recreated only when the picture's width or height changes.
    if (surface_ == nullptr || cairo_image_surface_get_width(surface_) != picture->width ||
        cairo_image_surface_get_height(surface_) != picture->height) {
      if (surface_ != nullptr) cairo_surface_destroy(surface_);
      surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture->width, picture->height);
    }
    // Cairo requires a flush before writing pixel data directly and mark_dirty afterwards.
    cairo_surface_flush(surface_);
    unsigned char* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    int bytes = picture->bytesPerPixel();
    // Rows are addressed through the surface's stride, which can exceed width*4. Source bytes 0, 1
    // and 2 become blue, green and red of the native-endian RGB24 word, and bytesPerPixel steps
    // over any further bytes of each pixel.
    for (int y = 0; y < picture->height; ++y) {
      const uint8_t* from = picture->row(y);
      uint32_t* to = reinterpret_cast<uint32_t*>(data + y * stride);
      for (int x = 0; x < picture->width; ++x, from += bytes)
        to[x] = uint32_t(from[2]) << 16 | uint32_t(from[1]) << 8 | from[0];
    }
    cairo_surface_mark_dirty(surface_);
    gtk_widget_queue_draw(preview_);
  }

  // Hides the window rather than destroying it; the widgets remain until the destructor runs.
  void Close() override {
    SetTrayActive(false);
    gtk_widget_hide(window_);
  }

 private:
  // Builds a tab label with Pango markup for bold text; the text is inserted unescaped, so it must
  // contain no markup characters.
  static GtkWidget* BoldLabel(const char* text) {
    GtkWidget* label = gtk_label_new(nullptr);
    std::string markup = std::string("<b>") + text + "</b>";
    gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
    return label;
  }

  // If OnStopRequested is empty, stop requests do nothing.
  void RequestStop() {
    if (OnStopRequested) OnStopRequested();
  }

  // Before the first frame nothing is painted, so the theme's background shows.
  void DrawPreview(cairo_t* cr) {
    if (surface_ == nullptr) return;
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_paint(cr);
  }

  // For tests of the running program: RWT_UI_DUMP names a file that receives
  // the rows as the tree holds them (two blanks per level, "*" for bold).
  void DumpSummary() {
    const char* path = std::getenv("RWT_UI_DUMP");
    // An unset or empty variable disables the dump; otherwise the file is rewritten on each
    // ShowSummary.
    if (path == nullptr || *path == 0) return;
    std::ofstream out(path, std::ios::trunc);
    DumpLevel(out, nullptr, 0);
  }
  // Walks the store depth-first and prints each row before its children. A bold depth-0 group
  // prints as "*[Source File Information]" and its child as "  [File Name] = ...".
  void DumpLevel(std::ofstream& out, GtkTreeIter* parent, int depth) {
    GtkTreeIter item;
    GtkTreeModel* model = GTK_TREE_MODEL(store_);
    for (bool more = gtk_tree_model_iter_children(model, &item, parent); more;
         more = gtk_tree_model_iter_next(model, &item)) {
      gchar* text = nullptr;
      int weight = 0;
      gtk_tree_model_get(model, &item, kText, &text, kWeight, &weight, -1);
      out << std::string(depth * 2, ' ') << (weight == PANGO_WEIGHT_BOLD ? "*" : "") << text << '\n';
      // gtk_tree_model_get returns a newly allocated copy of a string column, which must be freed
      // here.
      g_free(text);
      DumpLevel(out, &item, depth + 1);
    }
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* preview_ = nullptr;
  GtkTreeStore* store_ = nullptr;
  GtkWidget* tree_ = nullptr;
  GtkWidget* progress_ = nullptr;
  GtkWidget* status_ = nullptr;
  GtkWidget* menu_ = nullptr;
  GtkStatusIcon* tray_ = nullptr;
  // Cached RGB24 copy of the latest preview; it stays null until the first valid picture arrives.
  cairo_surface_t* surface_ = nullptr;
  // Time of the last copy into surface_, used by the 50 ms throttle.
  std::chrono::steady_clock::time_point lastRefresh_;
};

// Returns false without touching GTK when neither DISPLAY nor WAYLAND_DISPLAY is set. Otherwise
// GTK is initialised once per process; the static caches the result, so a failed init is not
// retried.
bool openDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 == nullptr || *x11 == 0) && (wayland == nullptr || *wayland == 0)) return false;
  static bool opened = [] {
    // GTK must not change the process locale: the INI store applies
    // LC_NUMERIC itself.
    gtk_disable_setlocale();
    return gtk_init_check(nullptr, nullptr) == TRUE;
  }();
  return opened;
}

}  // namespace

// "hide" gets a console view without hints. Any other mode tries GTK first and falls back to a
// console view that shows hints.
std::unique_ptr<IMainWindowView> CreateMainWindowView(const std::string& windowMode) {
  if (windowMode == "hide") return CreateConsoleView(false);
  if (openDisplay()) return std::make_unique<GtkMainView>();
  return CreateConsoleView(true);
}

}  // namespace rwt
