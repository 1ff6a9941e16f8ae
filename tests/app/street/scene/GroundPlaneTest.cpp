// The ground plane under a street of any size is drawn: a big street's plane reaches far past
// the window at the default zoom.
#include <gtest/gtest.h>

#include "StreetFixture.h"
#include "engine/render/Image.h"

namespace streettest {
namespace {

TEST_F(StreetFixture, TheGroundPlaneIsDrawnWhateverTheStreetSize) {
    Cam().orthographicSize = 20;
    auto centre = [&] {
        gfx.render->RenderFrame();
        engine::Image img;
        EXPECT_TRUE(gfx.renderer().ReadPixels(img));
        return img.At(img.width / 2, img.height / 2);
    };
    gs->plane.Get()->SetLocalScale({10, 1, 10});
    const engine::Color ground = centre();
    gs->plane.Get()->SetLocalScale({0.001f, 1, 0.001f});
    ASSERT_NE(centre(), ground) << "the plane must be what the centre shows";
    // Plane sizes of streets of about 4k, 10k and 40k cells, and far beyond.
    for (float size : {70.f, 130.f, 250.f, 2000.f}) {
        gs->plane.Get()->SetLocalScale({size, 1, size});
        EXPECT_EQ(centre(), ground) << size;
    }
}

}  // namespace
}  // namespace streettest
