// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/AppSettings.h"
#include "platform/settings/SettingsStore.h"
#include "services/AudioService.h"

#include <memory>

namespace stayvane::test {

// An audio service whose recovery state goes through the settings file as the program's
// does: read with the other settings at start, every change saved with them at once.
inline std::unique_ptr<AudioService> storedAudioService(AudioPlatform& audio, SettingsStore& store)
{
    return std::make_unique<AudioService>(audio, AppSettings::load(store).audioRecovery(),
                                          [&store](const AudioRecovery& recovery) {
                                              AppSettings settings = AppSettings::load(store);
                                              settings.setAudioRecovery(recovery);
                                              settings.save(store);
                                          });
}

} // namespace stayvane::test
