/*
 * Holds every long-lived service of the program as a member, so C++ constructs them in declaration
 * order and destroys them in reverse when the Application goes away. Default member initializers
 * such as holdDurations_, profileWriter_ and updates_ take references to members declared above
 * them, so reordering these lines can hand out references to objects not yet built. Members held
 * in std::optional start empty and can be emplaced after the initializer list has run, once the
 * objects they depend on exist. Lambdas given to cloudSide_, remoteAccess_ and supportPrompt_
 * capture this and read state only when they are called.
 */
#pragma once

#include "app/CommandLine.h"
#include "app/DataPaths.h"
#include "app/MainWindow.h"
#include "app/SocialSetup.h"
#include "app/UpdateSetup.h"
#include "app/WindowStateStore.h"
#include "automation/AutomationRunner.h"
#include "automation/AutomationSwitches.h"
#include "automation/CloudSide.h"
#include "automation/LocalServer.h"
#include "automation/RemoteAccessModel.h"
#include "ble/BleBridge.h"
#include "ble/ChooserStatus.h"
#include "ble/DeviceChooser.h"
#include "ble/HostTransport.h"
#include "bridge/CommandRegistry.h"
#include "bridge/EventSink.h"
#include "bridge/PageBridge.h"
#include "extras/Seasons.h"
#include "extras/SupportPrompt.h"
#include "friends/FriendRigsView.h"
#include "friends/Friends.h"
#include "friends/FriendsTab.h"
#include "friends/ProfileNameRow.h"
#include "friends/ProfileNames.h"
#include "profiles/CurveEditor.h"
#include "profiles/HoldDurations.h"
#include "profiles/ProfileWriter.h"
#include "profiles/ShareImporter.h"
#include "rig/ControlScreenModel.h"
#include "rig/CurveEditorLink.h"
#include "rig/HoldDurationSync.h"
#include "rig/HoldRelease.h"
#include "rig/LoadingOverlay.h"
#include "rig/RigController.h"
#include "rig/RigControls.h"
#include "rig/RigFacade.h"
#include "rig/RigProfileOps.h"
#include "runtime/CredentialStore.h"
#include "runtime/KeyValueStore.h"
#include "runtime/RealScheduler.h"
#include "settings/AppSettings.h"
#include "settings/CleaningAssist.h"
#include "settings/LowBatteryAlert.h"
#include "settings/SystemNotifier.h"
#include "social/LeaderboardModel.h"
#include "social/RemoteService.h"
#include "social/SocialAccount.h"
#include "social/SocialDevices.h"
#include "social/SocialViewModel.h"
#include "social/SupabaseAccountBackend.h"
#include "social/SupabaseDeviceBackend.h"
#include "social/SupabaseFriendsBackend.h"
#include "social/SupabaseProvider.h"
#include "social/SupabaseRemoteBackend.h"
#include "socialsync/AutoSync.h"
#include "socialsync/ClaimQuestion.h"
#include "socialsync/RigsTab.h"
#include "socialsync/SettingsSync.h"
#include "socialsync/SocialSync.h"
#include "update/UpdateService.h"

#include <QNetworkAccessManager>

#include <memory>
#include <optional>

namespace vorpin {

namespace sim {
// Only a pointer to it is stored, so a forward declaration is enough here.
class SimulatedBluetooth;
}

// Composition root: creates the long-lived services once, registers every page command,
// opens the window. Everything here lives until the process ends.
class Application {
public:
    Application(AppOptions options, DataPaths paths);
    // Members are destroyed in reverse declaration order, so window_ goes first and options_,
    // paths_ and scheduler_ go last.
    ~Application();

    void show();
    // Brings the window to the front (a second start on the same data folder asks for it).
    void raiseWindow();

private:
    void registerCommands();
    automation::AutomationContext automationContext();
    void makeSettingsParts();
    void makeSocialView();
    void makeSocialSync();
    void makeFriends();
    QCoro::Task<> reevaluateSocial(bool leftView);
    void restoreWindow();
    void saveWindow() const;
    EventSink pageEvents();

    AppOptions options_;
    DataPaths paths_;
    RealScheduler scheduler_;
    extras::Seasons seasons_; // fixed for the run
    KeyValueStore store_;
    // Its initializer binds store_ and scheduler_, which must stay declared above it; moved
    // higher, it would receive references to members not yet constructed.
    profiles::HoldDurations holdDurations_{store_, scheduler_};
    CommandRegistry registry_;
    PageBridge bridge_;
    sim::SimulatedBluetooth* simulation_ = nullptr; // set with --simulate; owned by bleBackend_
    std::unique_ptr<BleBackend> bleBackend_;
    BleBridge bleBridge_;
    DialogDeviceChooser chooser_;
    // Takes chooser_, bleBridge_ and scheduler_, all declared earlier, so they exist when it is
    // built and are destroyed after it.
    ChooserStatus chooserStatus_{chooser_, bleBridge_, scheduler_};
    HostTransport transport_; // the rig controller's BleTransport
    rig::RigController rig_;
    rig::RigFacade rigFacade_{rig_}; // what everything but the profile writes goes through
    rig::RigProfileOps profileOps_{rig_};
    // Gets profileOps_ rather than rigFacade_; both are built on the same rig_.
    profiles::ProfileWriter profileWriter_{profileOps_, holdDurations_, scheduler_};
    profiles::ShareImporter shareImporter_{profileWriter_};
    std::optional<rig::HoldDurationSync> holdDurationSync_; // made after the page's observer
    std::optional<rig::RigControls> controls_;
    std::optional<rig::ControlScreenModel> controlScreen_;
    std::optional<rig::LoadingOverlay> loadingOverlay_;
    profiles::CurveEditor curveEditor_{store_, scheduler_};
    std::optional<rig::CurveEditorLink> curveEditorLink_;
    std::optional<rig::HoldRelease> holdRelease_;
    settings::AppSettingsStore appSettings_{store_};
    std::unique_ptr<settings::SystemNotifier> notifier_;
    std::optional<settings::LowBatteryAlert> lowBattery_;
    std::optional<settings::CleaningAssist> cleaning_;
    KeychainCredentialStore credentials_;
    // The backend client, made on first use (only once Social is on or its view is open).
    social::SupabaseProvider supabase_;
    automation::LocalServer localServer_; // listens from start to exit, whatever the switches say
    automation::AutomationSwitches automationSwitches_{store_};
    automation::AutomationRunner automation_;
    social::SupabaseAccountBackend socialBackend_{supabase_, credentials_};
    social::SocialAccount socialAccount_{socialBackend_, store_, credentials_};
    std::optional<social::SocialViewModel> socialView_;
    social::SupabaseFriendsBackend friendsBackend_{supabase_};
    std::optional<social::LeaderboardModel> board_;
    // Claimed rigs, their uploads and the synced settings; the shell's Social state gates them.
    bool socialOn_ = false;
    // deviceBackend_, socialDevices_ and socialSync_ are declared in this order because each takes
    // the ones above it, and socialSync_ takes deviceBackend_ directly as well as through
    // socialDevices_.
    social::SupabaseDeviceBackend deviceBackend_{supabase_};
    social::SocialDevices socialDevices_{deviceBackend_, store_};
    socialsync::SocialSync socialSync_{socialDevices_, deviceBackend_, store_, scheduler_};
    std::optional<socialsync::SettingsSync> settingsSync_;
    std::optional<socialsync::AutoSync> autoSync_;
    std::optional<socialsync::ClaimQuestion> claimQuestion_;
    std::optional<socialsync::RigsTab> rigsTab_;
    social::SupabaseRemoteBackend remoteBackend_{supabase_};
    social::RemoteService remote_{remoteBackend_, scheduler_};
    // The lambda calls automationContext() each time cloudSide_ asks for a snapshot, so the
    // snapshot reflects the state at that moment rather than at construction.
    automation::CloudSide cloudSide_{remote_, scheduler_, [this] { return automationContext().snapshot(); }};
    // The hooks defer their reads: localPort asks localServer_ for its bound port and configured
    // asks supabase_, each only when remoteAccess_ invokes them.
    automation::RemoteAccessModel remoteAccess_{remote_,
                                                automationSwitches_,
                                                localServer_,
                                                store_,
                                                scheduler_,
                                                automation::RemoteAccessHooks{
                                                    .copyText = copyToClipboard,
                                                    .localPort = [this] { return localServer_.boundPort(); },
                                                    .configured = [this] { return supabase_.isSocialConfigured(); },
                                                }};
    // Friends, what they share, and the names of the rig's profiles.
    friends::Friends friends_{friendsBackend_};
    friends::ProfileNames profileNames_{friendsBackend_, socialDevices_, store_};
    std::optional<friends::FriendsTab> friendsTab_;
    std::optional<friends::FriendRigsView> friendRigs_;
    std::optional<friends::ProfileNameRow> nameRow_;
    QNetworkAccessManager network_;
    // packageInstaller_ keeps ownership and updates_ receives only the raw pointer; declared above
    // updates_, it is constructed before it and destroyed after it.
    std::unique_ptr<update::PackageInstaller> packageInstaller_{makePackageInstaller(scheduler_)};
    // updateSettings(paths_) reads paths_, which is declared near the top and so is already set
    // when this initializer runs.
    update::UpdateService updates_{scheduler_, network_, packageInstaller_.get(), updateSettings(paths_)};
    // The callback writes the answer through appSettings_ only when supportPrompt_ invokes it, not
    // during construction.
    extras::SupportPrompt supportPrompt_{store_, scheduler_, [this](const QString& answer) {
                                             appSettings_.writeAppSetting(settings::AppSetting::TamselShown, answer);
                                         }};
    WindowStateStore windowState_;
    // Declared last, window_ is constructed after every service and destroyed before any of them.
    MainWindow window_;
};

} // namespace vorpin
