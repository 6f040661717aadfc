// The shared library as the program loads it: the exported C interface and
// nothing else.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Each test opens the library afresh. RTLD_NOW makes any unresolved symbol fail SetUp, and
// RTLD_LOCAL keeps the library's symbols from resolving libraries loaded later.
class LibraryExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(PINEWELL_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    // A fatal failure in SetUp skips the test body; dlerror gives the loader's reason.
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    // Guarded because a failed dlopen leaves the handle null.
    if (handle_) dlclose(handle_);
  }
  void* handle_ = nullptr;
};

TEST_F(LibraryExportsTest, ExportsTheInterfaceAndHidesTheRest) {
  for (const char* name : {"tarnwick_startserver", "tarnwick_stopserver", "tarnwick_startchl",
                           "tarnwick_stopchl", "tarnwick_datacallback", "tarnwick_updatename",
                           "tarnwick_checkfirm", "tarnwick_alarm", "camsockinit", "camsockclose",
                           "camsocksleep", "camtimegettick"})
    EXPECT_NE(dlsym(handle_, name), nullptr) << name;
  // Units behind the interface, by their mangled names.
  for (const char* name : {"_ZN8pinewell8nv_checkEPKhl", "_ZN8pinewell10server_logEPKcz",
                           "_ZN8pinewell14running_serverEv", "_ZN8pinewell13nv_buffer_newEv"})
    EXPECT_EQ(dlsym(handle_, name), nullptr) << name;
}

TEST_F(LibraryExportsTest, SocketHelpersWorkThroughTheLibrary) {
  auto init = reinterpret_cast<int (*)()>(dlsym(handle_, "camsockinit"));
  auto tick = reinterpret_cast<uint32_t (*)()>(dlsym(handle_, "camtimegettick"));
  auto sleep = reinterpret_cast<void (*)(int)>(dlsym(handle_, "camsocksleep"));
  ASSERT_TRUE(init && tick && sleep);
  EXPECT_EQ(init(), 0);
  uint32_t before = tick();
  sleep(15);
  // The difference is unsigned, so it stays correct if the tick counter wraps between the two
  // reads.
  EXPECT_GE(tick() - before, 15u);
}

}  // namespace
