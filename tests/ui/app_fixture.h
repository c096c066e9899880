#pragma once
// The application driven headless for the UI tests: the toolkit lays out real frames without a GPU,
// script requests go through the same queue the page uses, and a fake host stands in for the browser.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/app.h"
#include "ui/keys.h"

namespace pellix::ui::test_support {

struct FakeHost : Host {
  int uploads = 0, whole_uploads = 0;
  render::PixelRect last_dirty;
  bool presented = true, quit_called = false;
  std::vector<std::pair<std::string, std::size_t>> downloads;
  int choosers = 0;
  std::uint64_t upload_canvas(const render::Image&, const render::PixelRect& dirty, bool whole) override {
    ++uploads;
    whole_uploads += whole ? 1 : 0;
    last_dirty = dirty;
    return 7;
  }
  std::optional<RgbaPixels> read_presented_frame() override {
    if (!presented) return std::nullopt;
    RgbaPixels p;
    p.width = 1200;
    p.height = 800;
    p.data.assign(std::size_t(p.width) * p.height * 4, 0x30);
    return p;
  }
  void download(const std::string& name, const std::string&, std::span<const std::uint8_t> bytes) override {
    downloads.emplace_back(name, bytes.size());
    download_bytes.emplace_back(bytes.begin(), bytes.end());
  }
  std::vector<std::vector<std::uint8_t>> download_bytes;
  void choose_files_to_open() override { ++choosers; }
  void request_repaint(double) override {}
  void quit() override { quit_called = true; }
  void log(const std::string&) override {}
};

class AppTest : public ::testing::Test {
 protected:
  AppTest() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1200, 800);
    unsigned char* px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    io.KeyMap[ImGuiKey_Tab] = keys::Tab;
    io.KeyMap[ImGuiKey_Enter] = keys::Enter;
    io.KeyMap[ImGuiKey_Escape] = keys::Escape;
    io.KeyMap[ImGuiKey_Backspace] = keys::Backspace;
    app = std::make_unique<App>(host);
    frame();
  }
  ~AppTest() override {
    app.reset();
    ImGui::DestroyContext();
  }

  void frame() {
    ImGui::GetIO().DeltaTime = 1.f / 60;
    t += 1.0 / 60;
    app->before_frame(FrameSize{1200, 800, 1, t});
    ImGui::NewFrame();
    app->layout();
    ImGui::Render();
    app->after_present();
  }

  // Makes a request and runs frames until it settles (at most 60).
  Result<Json> request(const std::string& method, Json params = Json::object()) {
    std::optional<Result<Json>> got;
    app->enqueue_request(method, std::move(params), [&](Result<Json> r) { got = std::move(r); });
    for (int i = 0; i < 60 && !got; ++i) frame();
    if (!got) return fail("the request never settled");
    return std::move(*got);
  }
  Json ok(const std::string& method, Json params = Json::object()) {
    auto r = request(method, std::move(params));
    EXPECT_TRUE(r.ok()) << method << ": " << (r ? "" : r.error().message);
    return r ? *r : Json();
  }
  Json command(const std::string& id, Json params = Json::object()) {
    return ok("command", Json{{"id", id}, {"params", std::move(params)}});
  }
  std::string error(const std::string& method, Json params = Json::object()) {
    auto r = request(method, std::move(params));
    return r ? "(succeeded)" : r.error().message;
  }
  // Shows a panel where the workspace keeps it, and lays out a frame with it.
  void show(const std::string& panel) {
    command("window.panel", Json{{"panel", panel}});
    frame();
  }
  // A part of the window the last frame laid out: [x, y, width, height].
  Json region(const std::string& name) {
    const Json r = ok("ui.docking")["regions"].value(name, Json());
    EXPECT_TRUE(r.is_array()) << name;
    return r.is_array() ? r : Json::array({0, 0, 0, 0});
  }
  // The text the next frame draws, read back from the glyphs in the draw data: a line for each row
  // of text top to bottom, words apart where the glyphs are.
  std::string shown_text() {
    frame();
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    std::map<std::pair<float, float>, const ImFontGlyph*> by_uv;
    for (const ImFontGlyph& g : font->Glyphs) by_uv[{g.U0, g.V0}] = &g;
    struct Placed {
      float y, x;  // the pen's position
      const ImFontGlyph* glyph;
      bool operator<(const Placed& o) const { return y != o.y ? y < o.y : x < o.x; }
    };
    std::vector<Placed> glyphs;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
      const auto& v = data->CmdLists[l]->VtxBuffer;
      for (int i = 0; i + 3 < v.Size; ++i) {
        auto it = by_uv.find({v[i].uv.x, v[i].uv.y});
        if (it == by_uv.end() || v[i + 2].uv.x != it->second->U1 || v[i + 2].uv.y != it->second->V1) continue;
        glyphs.push_back({v[i].pos.y - it->second->Y0, v[i].pos.x - it->second->X0, it->second});
        i += 3;
      }
    }
    std::sort(glyphs.begin(), glyphs.end());
    std::string text;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      const Placed& g = glyphs[i];
      if (i > 0 && g.y != glyphs[i - 1].y) text += '\n';
      else if (i > 0 && g.x > glyphs[i - 1].x + glyphs[i - 1].glyph->AdvanceX + 1) text += ' ';
      text += g.glyph->Codepoint < 128 ? static_cast<char>(g.glyph->Codepoint) : '?';
    }
    return text;
  }
  // Clicks the middle of a part of the window the last frame laid out.
  void click(const std::string& region) {
    Json regions = ok("ui.docking")["regions"];
    ASSERT_TRUE(regions.contains(region)) << region;
    const Json r = regions[region];
    ok("ui.click", Json{{"x", r[0].get<double>() + r[2].get<double>() / 2}, {"y", r[1].get<double>() + r[3].get<double>() / 2}});
  }

  FakeHost host;
  std::unique_ptr<App> app;
  double t = 0;
};

// Document points → window points, as the canvas was drawn last frame.
inline std::pair<double, double> to_window(const Json& ui, double x, double y) {
  const Json& m = ui["canvasTransform"];
  return {m[0].get<double>() * x + m[2].get<double>() * y + m[4].get<double>(),
          m[1].get<double>() * x + m[3].get<double>() * y + m[5].get<double>()};
}

class DialogFieldTest : public AppTest {
 protected:
  // Clicks into a field near its left edge (clear of a whole number's step buttons) and types
  // over what it holds.
  void type_into(const std::string& region, const std::string& text) {
    const Json r = ok("ui.docking")["regions"].value(region, Json());
    ASSERT_TRUE(r.is_array()) << region;
    ok("ui.click", Json{{"x", r[0].get<double>() + 8}, {"y", r[1].get<double>() + r[3].get<double>() / 2}});
    ok("ui.text", Json{{"text", text}});
  }
  // Clicks the canvas with a shape tool, which asks for the figure in its dialog.
  void open_tool_dialog(const std::string& tool) {
    const Json ui = ok("ui.inspect");
    const auto [x, y] = to_window(ui, 200, 200);
    ok("ui.click", Json{{"x", x}, {"y", y}, {"tool", tool}});
    const Json d = ok("ui.inspect")["dialog"];
    ASSERT_TRUE(d.is_object()) << tool;
    ASSERT_EQ(d["kind"], "tool") << tool;
  }
};

}  // namespace pellix::ui::test_support
