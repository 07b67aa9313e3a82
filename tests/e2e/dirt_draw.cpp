// The dirt effect's drawing in the running plugin with its own assets, on the demo CL650:
// from the seat, the cabin and outside by the open door, the frame shows the dirt where the
// effect's switch is on and exactly the simulator's picture where it is off, without a GL
// mistake, and the same picture whatever GL state the simulator hands over and in reverse z;
// the pictures are kept under the build folder.

#include "host/display.h"
#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

class DirtDrawE2e : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    set_demo_cl650_scene();
  }

  std::vector<unsigned char> view(const std::string& name) {
    host::render_view_frame();
    const fs::path dir = fs::path(QMW_BINARY_DIR) / "test_output/dirt_e2e";
    fs::create_directories(dir);
    EXPECT_TRUE(host::save_png((dir / (name + ".png")).string()));
    return host::read_pixels();
  }
};

// How the simulator hands its GL state over and tests depth, for the same picture.
struct Mode {
  const char* name;
  bool unhelpful;
  bool reverse_z;
};
constexpr Mode kPlain{"", false, false};
constexpr Mode kModes[] = {kPlain, {"_unhelpful", true, false}, {"_reverse_z", false, true}};

void use(const Mode& mode) {
  host::set_unhelpful_gl(mode.unhelpful, 23);
  host::set_reverse_z(mode.reverse_z);
}

TEST_F(DirtDrawE2e, DirtShowsFromTheSeatTheCabinAndOutsideAndGoesWithItsSwitch) {
  // Frames are drawn all along, from GL state as unhelpful as the simulator may leave it:
  // while the cut is made and installed, the marks fade in and the door moves.
  host::set_rendering_every(3);
  host::set_unhelpful_gl(true, 5);
  enable();
  load_cl650();
  for (const auto& [name, level] : {std::pair<const char*, float>{"windshield", 0.6f}, {"cabin", 0.7f},
                                    {"cockpit", 0.8f}, {"windshield_dust", 0.3f}, {"windshield_spots", 0.2f}})
    ASSERT_TRUE(host::write_float(std::string("quenmarrow/dirt/") + name, level)) << name;
  const std::string controls = R"([["CL650/FCP/hdg_sel",0.9],["CL650/FCP/ap_btn",1]])";
  ASSERT_TRUE(host::write_bytes("quenmarrow/dirt/cockpit_controls", controls.data(), 0,
                                static_cast<int>(controls.size())));
  ASSERT_TRUE(run_until("dirt: interior installed")) << host::log_text();
  host::run_for(3.0);  // the marks fade in

  struct View {
    const char* name;
    host::Camera camera;
    bool door_open;
    std::size_t changed;  // at least this many pixels show dirt
  } const kViews[] = {
      {"seat", host::Camera{}, false, 10000},  // stains and strikes over the glass
      {"cabin", host::Camera{0.3, 0.6, 0.5, 0.0, -30.0, 80.0, false}, false, 10000},  // the aisle's carpet
      // Through the open door: a strip of the cabin floor's marks; the rest of the cabin is hidden.
      {"outside_door", host::Camera{-2.8, 0.4, -2.5, 32.0, -3.0, 60.0, true}, true, 50},
  };
  for (const View& v : kViews) {
    SCOPED_TRACE(v.name);
    host::set_float("CL650/doors/main/door", v.door_open ? 1.0f : 0.0f);
    host::run_for(0.25);
    host::set_camera(v.camera);
    // The same picture however the state is handed over: exactly, and in reverse z to within
    // the rounding of another depth mapping where marks and occluders meet.
    std::vector<unsigned char> plain;
    for (const Mode& mode : kModes) {
      SCOPED_TRACE(mode.name);
      use(mode);
      const std::vector<unsigned char> with = view(std::string(v.name) + mode.name);
      ASSERT_TRUE(host::click_menu("Quenmarrow/Windshield dirt"));
      const std::vector<unsigned char> without = view(std::string(v.name) + mode.name + "_off");
      ASSERT_TRUE(host::click_menu("Quenmarrow/Windshield dirt"));
      EXPECT_GT(differing_pixels(with, without), v.changed);
      if (!mode.unhelpful && !mode.reverse_z) {
        plain = with;
      } else if (mode.unhelpful) {
        EXPECT_EQ(differing_pixels(with, plain), 0u);
      } else {
        EXPECT_LT(differing_pixels(with, plain), with.size() / 4 / 1000);
      }
    }
    use(kPlain);
  }
  const std::string log = host::log_text();
  EXPECT_NE(log.find("INFO dirt: first frame, camera in the cockpit, reverse z no, "), std::string::npos) << log;
  EXPECT_NE(log.find("uploaded as texture"), std::string::npos) << log;
  EXPECT_EQ(log.find("WARN dirt:"), std::string::npos) << log;
}

}  // namespace
