#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/assets/Audio.h"
#include "engine/core/Engine.h"

namespace {

class TwoContexts : public ::testing::Test {
protected:
    void SetUp() override {
        // A dummy device where the machine has none.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        a = std::make_unique<engine::Engine>();
        b = std::make_unique<engine::Engine>();
        std::string error;
        if (!engine::Audio(*a).Open(&error)) GTEST_SKIP() << "no audio device: " << error;
    }
    std::unique_ptr<engine::Engine> a, b;
    engine::AudioAsset tone{"tone", engine::MakeToneWav(440, 2)};
};

TEST_F(TwoContexts, EachHoldsOneOpenAndTheDeviceClosesWithTheLast) {
    const int before = engine::AudioSystem::DeviceOpens() - 1;
    engine::AudioSystem& audioA = engine::Audio(*a);
    engine::AudioSystem& audioB = engine::Audio(*b);
    EXPECT_NE(&audioA, &audioB);
    EXPECT_EQ(&engine::Audio(*a), &audioA);  // one per context
    ASSERT_TRUE(audioB.Open());
    EXPECT_TRUE(audioA.Open());  // a second open of a context takes no second reference
    EXPECT_EQ(engine::AudioSystem::DeviceOpens(), before + 2);

    engine::AudioPlayer playerA, playerB;
    playerA.Attach(audioA);
    playerB.Attach(audioB);
    EXPECT_TRUE(playerA.PlayLoop(tone));
    EXPECT_TRUE(playerB.PlayLoop(tone));

    a->Shutdown();  // its AudioSystem is gone with it
    EXPECT_EQ(engine::AudioSystem::DeviceOpens(), before + 1);
    EXPECT_EQ(playerA.system(), nullptr);  // silent from now on
    EXPECT_FALSE(playerA.PlayOneShot(tone));
    // The other context still sounds, its loop untouched by the first one's close.
    EXPECT_TRUE(audioB.available());
    EXPECT_TRUE(playerB.PlayOneShot(tone));

    b->Shutdown();
    EXPECT_EQ(engine::AudioSystem::DeviceOpens(), before);
    EXPECT_EQ(playerB.system(), nullptr);
}

TEST_F(TwoContexts, APlayerOutlivingItsContextIsSafe) {
    auto music = std::make_unique<engine::AudioPlayer>(engine::AudioPlayer::Kind::Music);
    music->Attach(engine::Audio(*a));
    EXPECT_TRUE(music->PlayLoop(tone));
    a.reset();  // the engine goes first, as in a test that ends early
    music->SetMute(true);
    music->Stop();
    EXPECT_FALSE(music->PlayLoop(tone));
    music.reset();
}

}  // namespace
