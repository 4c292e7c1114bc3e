#include "app/Application.h"

#include "app/AppConfig.h"
#include "app/BuildFlavour.h"
#include "app/PageStart.h"
#include "app/ShellServices.h"
#include "app/SocialSetup.h"
#include "app/SupportPromptHold.h"
#include "ble/QtBleBackend.h"
#include "page/AppCommands.h"
#include "page/AutomationPage.h"
#include "page/BleCommands.h"
#include "page/CurveEditorCommands.h"
#include "page/FriendsCommands.h"
#include "page/LeaderboardCommands.h"
#include "page/ProfileCommands.h"
#include "page/RemoteCommands.h"
#include "page/RigCommands.h"
#include "page/RigControlsCommands.h"
#include "page/SettingsCommands.h"
#include "page/ShareCommands.h"
#include "page/SocialCommands.h"
#include "page/SocialSyncCommands.h"
#include "page/StoreCommands.h"
#include "page/SupportPromptCommands.h"
#include "page/UpdateCommands.h"
#include "runtime/Spawn.h"
#include "sim/SimulatedBluetooth.h"
#include "social/SocialStorage.h"

#include <QCoreApplication>

namespace vorpin {
namespace {

// The simulated rigs stand in for the system's Bluetooth when asked to.
std::unique_ptr<BleBackend> makeBleBackend(bool simulate, Scheduler& scheduler, sim::SimulatedBluetooth*& simulation) {
    if (!simulate)
        return std::make_unique<QtBleBackend>();
    auto radio = std::make_unique<sim::SimulatedBluetooth>(scheduler);
    simulation = radio.get();
    return radio;
}

automation::LocalServerOptions localServerOptions(int port) {
    automation::LocalServerOptions options;
    options.port = port;
    return options;
}

} // namespace

Application::Application(AppOptions options, DataPaths paths)
    : options_(std::move(options)), paths_(std::move(paths)),
      seasons_(extras::seasonsFor(scheduler_.localDateTime().date(), options_.season)), store_(paths_.storeFile()),
      bridge_(registry_), bleBackend_(makeBleBackend(options_.simulate, scheduler_, simulation_)),
      bleBridge_(*bleBackend_, scheduler_), transport_(bleBridge_, chooser_), rig_(scheduler_, store_, transport_),
      credentials_(QString::fromUtf8(config::identifier)), supabase_(backendSettings(), scheduler_, credentials_),
      localServer_(localServerOptions(options_.localPort)),
      automation_(automationContext(), automationSwitches_, localServer_, store_, credentials_, scheduler_),
      windowState_(paths_.windowStateFile()), window_(bridge_) {
    // The page hears of every change first; the other observers may change the record again.
    page::publishRigState(rigFacade_, pageEvents());
    holdDurationSync_.emplace(rigFacade_, holdDurations_, profileOps_);
    controls_.emplace(rigFacade_, store_, scheduler_);
    controlScreen_.emplace(rigFacade_, *controls_, holdDurations_);
    loadingOverlay_.emplace(rigFacade_, *controls_, scheduler_, seasons_.halloween);
    curveEditorLink_.emplace(rigFacade_, *controlScreen_, curveEditor_);
    holdRelease_.emplace(rigFacade_, holdDurations_, scheduler_);
    makeSettingsParts();
    makeSocialView();
    makeSocialSync();
    makeFriends();
    registerCommands();
    holdSupportPromptDuringUpdateOffers(updates_, supportPrompt_);
    controls_->applyAutoConnectSetting();
    window_.setStartValues(pageStartValues(store_, seasons_));
    store_.setChangeObserver([this](const QString& key) {
        if (isPageStartKey(key))
            window_.setStartValues(pageStartValues(store_, seasons_));
    });
    localServer_.start();
    automation_.setCloudSide(&cloudSide_);
    spawn(automation_.reevaluateSocial(), QStringLiteral("social state at start"));
    spawn(reevaluateSocial(false), QStringLiteral("social sync at start"));
    spawn(updates_.checkOnce(), QStringLiteral("update check"));
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [this] { saveWindow(); });
    // A reloaded page never answers the chooser it showed; the connect waiting on it must end.
    QObject::connect(&window_, &QWebEngineView::loadStarted, [this] { chooser_.cancelOpen(); });
}

// The runner stops its cloud side while that still exists.
Application::~Application() {
    automation_.setCloudSide(nullptr);
}

EventSink Application::pageEvents() {
    return [this](const QString& name, const QJsonValue& payload) { bridge_.emitEvent(name, payload); };
}

void Application::registerCommands() {
    page::registerAppCommands(registry_, page::ShellParts{.version = QString::fromUtf8(config::version),
                                                          .openUrl = openExternalUrl,
                                                          .copyText = copyToClipboard});
    page::registerStoreCommands(registry_, store_);
    page::registerProfileCommands(registry_, holdDurations_);
    page::publishHoldDurations(holdDurations_, pageEvents());
    page::registerBleCommands(registry_, bleBridge_, chooser_, chooserStatus_, pageEvents());
    page::registerRigCommands(registry_, rigFacade_, profileWriter_, pageEvents());
    page::registerRigControlsCommands(registry_, *controls_);
    page::publishRigControls(*controls_, pageEvents());
    page::registerControlScreenCommands(registry_, *controlScreen_);
    page::publishControlScreen(*controlScreen_, pageEvents());
    page::registerLoadingOverlay(registry_, *loadingOverlay_, pageEvents());
    page::registerCurveEditorCommands(registry_, curveEditor_, *curveEditorLink_);
    page::publishCurveEditor(curveEditor_, pageEvents());
    page::registerAutomationPage(registry_, automation_, automationSwitches_, localServer_, pageEvents());
    const page::SettingsParts settingsParts{appSettings_, *lowBattery_, *cleaning_, *controls_};
    page::registerSettingsCommands(registry_, settingsParts);
    page::connectSettings(settingsParts, pageEvents());
    page::registerShareCommands(registry_, rigFacade_, *controlScreen_, shareImporter_);
    page::publishShareImport(shareImporter_, *controlScreen_, pageEvents());
    page::registerUpdateCommands(registry_, updates_, pageEvents());
    page::registerSocialCommands(registry_, *socialView_, pageEvents());
    page::registerSocialSyncCommands(registry_, *claimQuestion_, *rigsTab_, pageEvents());
    page::registerLeaderboardCommands(registry_, *board_);
    page::registerFriendsCommands(registry_, *friendsTab_, *friendRigs_);
    page::registerProfileNameCommands(registry_, *nameRow_, pageEvents());
    page::registerRemoteCommands(registry_, remoteAccess_, pageEvents());
    page::registerSupportPrompt(registry_, supportPrompt_, rigFacade_, appSettings_,
                                QString::fromUtf8(config::donationUrl), pageEvents());
    config::registerTestHookCommands(registry_, bleBridge_, simulation_, transport_, pageEvents());
}

// The low-battery warning (dialog on the page, system notification while the window is not
// visible) and the cleaning assist.
void Application::makeSettingsParts() {
    notifier_ =
        settings::makeSystemNotifier(QString::fromUtf8(config::productName), QString::fromUtf8(config::desktopId));
    lowBattery_.emplace(appSettings_,
                        settings::LowBatteryAlert::Effects{
                            .openDialog = page::lowBatteryDialog(pageEvents()),
                            .notify =
                                [this](int battery) {
                                    notifier_->showLowBattery(settings::LOW_BATTERY_TITLE,
                                                              settings::lowBatteryText(battery));
                                },
                            .inBackground = [this] { return !window_.isVisible() || window_.isMinimized(); },
                            .requestPermission = [this] { notifier_->requestPermission(); },
                        });
    cleaning_.emplace(scheduler_, settings::CleaningAssist::Rig{
                                      .startClean = [this] { return rigFacade_.startClean(); },
                                      .stopClean = [this] { return rigFacade_.stopClean(); },
                                      .connected = [this] { return rigFacade_.getState().connected; },
                                      .temperature = [this] { return rigFacade_.getState().temperature; },
                                  });
}

// The Social view; leaving it makes the automation runner and the sync read Social's state
// again. Leaving the account forgets what this device knows of past uploads.
void Application::makeSocialView() {
    socialView_.emplace(socialAccount_, store_, scheduler_,
                        social::SocialViewHooks{
                            .configured = [this] { return supabase_.isSocialConfigured(); },
                            .copyText = copyToClipboard,
                            .clearSyncState = [this] { socialSync_.clearSyncState(); },
                            .left =
                                [this] {
                                    spawn(automation_.reevaluateSocial(), QStringLiteral("social state"));
                                    spawn(reevaluateSocial(true), QStringLiteral("social sync state"));
                                },
                        });
    board_.emplace(friendsBackend_, [this] { socialView_->contentChanged(); });
    socialView_->setBoard({.open = [this] { spawn(board_->open(), QStringLiteral("leaderboard")); },
                           .toJson = [this] { return QJsonValue(board_->toJson()); }});
}

// Uploads of claimed rigs, the claim question, the synced settings and the Rigs & Sync tab.
void Application::makeSocialSync() {
    const auto socialOn = [this] { return socialOn_; };
    settingsSync_.emplace(appSettings_, deviceBackend_, scheduler_,
                          socialsync::SettingsSync::Gates{
                              .socialOn = socialOn,
                              .settingsSync = [this] { return social::isSettingsSyncOn(store_); },
                          });
    socialAccount_.setSettingsUpload([this] { return settingsSync_->uploadNow(); });
    autoSync_.emplace(rigFacade_, socialSync_, scheduler_, socialOn);
    claimQuestion_.emplace(rigFacade_, socialDevices_, socialSync_,
                           socialsync::ClaimQuestion::Hooks{
                               .socialOn = socialOn,
                               .configured = [this] { return supabase_.isSocialConfigured(); },
                               .signedIn = [this] { return socialBackend_.hasStoredSession(); },
                               .claimed =
                                   [this] {
                                       autoSync_->restart();
                                       nameRow_->reload();
                                   },
                           });
    supportPrompt_.onOpenChanged([this](bool open) { claimQuestion_->setHeld(open); });
    claimQuestion_->setHeld(supportPrompt_.isOpen());
    social::SocialProfileModel& profile = socialView_->profile();
    rigsTab_.emplace(
        rigFacade_, socialDevices_, socialSync_, *claimQuestion_, scheduler_,
        socialsync::RigsTab::Hooks{
            .busy = [&profile]() -> social::BusyLine& { return profile.busyLine(); },
            .notice = [&profile](const QString& text) { profile.showNotice(text); },
            .showDeviceNames = [this] { return socialView_->identity() && socialView_->identity()->showDeviceNames; },
            .changed = [&profile] { profile.contentChanged(); },
        });
    profile.setRigsSection({.load = [this] { return rigsTab_->load(); },
                            .toJson = [this] { return QJsonValue(rigsTab_->toJson()); },
                            .badge = {}});
}

// The Friends tab, a friend's rigs (over the Profile screen) and the profile-name row; the
// names' cache goes with the sync state.
void Application::makeFriends() {
    social::SocialProfileModel& profile = socialView_->profile();
    const auto changed = [&profile] { profile.contentChanged(); };
    friendsTab_.emplace(
        friends_, scheduler_,
        friends::FriendsTab::Hooks{
            .busy = [&profile]() -> social::BusyLine& { return profile.busyLine(); },
            .notice = [&profile](const QString& text) { profile.showNotice(text); },
            .friendCode = [this] { return socialView_->identity() ? socialView_->identity()->friendCode : QString(); },
            .copyText = copyToClipboard,
            .openRigs =
                [this](const friends::FriendEntry& entry) {
                    spawn(friendRigs_->open(entry), QStringLiteral("friend's rigs"));
                },
            .changed = changed,
        });
    nameRow_.emplace(profileNames_, rigFacade_, scheduler_,
                     friends::ProfileNameRow::Hooks{
                         .socialOn = [this] { return socialOn_; },
                         .available = [this]() -> QCoro::Task<bool> {
                             co_return supabase_.isSocialConfigured() && co_await socialBackend_.hasStoredSession();
                         },
                     });
    friendRigs_.emplace(friends_, rigFacade_, profileWriter_, scheduler_,
                        friends::FriendRigsView::Hooks{
                            .myProfileNames = [this] { return nameRow_->namesInUse(); },
                            .changed = changed,
                        });
    profile.setFriendsSection({.load = [this] { return friendsTab_->load(); },
                               .toJson = [this] { return QJsonValue(friendsTab_->toJson()); },
                               .badge = [this] { return friendsTab_->badge(); }});
    profile.setOverlay({.toJson = [this] { return friendRigs_->toJson(); }, .close = [this] { friendRigs_->close(); }});
    socialSync_.setOnClear([this] { profileNames_.clearCache(); });
}

// The shell's Social state, read at start and each time the user leaves the Social view: the
// account's settings come down then, and the connected rig may be asked about.
QCoro::Task<> Application::reevaluateSocial(bool leftView) {
    const bool on = co_await social::isSocialOn(store_, credentials_);
    const bool turnedOn = on && !socialOn_;
    const bool changed = on != socialOn_;
    socialOn_ = on;
    nameRow_->reload();
    if (changed)
        claimQuestion_->check();
    if (turnedOn)
        autoSync_->restart();
    if (on && (turnedOn || leftView))
        co_await settingsSync_->download();
}

// What automation commands read and call; a profile without a name reads as an empty text.
automation::AutomationContext Application::automationContext() {
    return automation::AutomationContext{
        .rig = rigFacade_,
        .stealth = [this] { return controls_->advancedStealth(); },
        .cleaning = [this] { return cleaning_ && cleaning_->cleaning(); },
        .holdDurations = [this] { return holdDurations_.all(); },
        .profileNames = [this]() -> std::optional<QStringList> {
            const auto names = nameRow_ ? nameRow_->namesInUse() : std::nullopt;
            if (!names)
                return std::nullopt;
            QStringList list;
            for (const auto& name : *names)
                list << name.value_or(QString());
            return list;
        },
        .updateHoldDuration = [this](int profile, int seconds) { holdDurations_.updateHoldDuration(profile, seconds); },
        .setStealth =
            [this](bool enabled) { appSettings_.writeAppSetting(settings::AppSetting::AdvancedStealth, enabled); },
    };
}

void Application::restoreWindow() {
    const auto state = windowState_.load(QString::fromUtf8(config::windowLabel));
    if (!state)
        return;
    const QSize size = state->geometry.size().expandedTo(window_.minimumSize());
    window_.resize(size);
    window_.move(state->geometry.topLeft());
    if (state->maximized)
        window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
}

void Application::saveWindow() const {
    windowState_.save(QString::fromUtf8(config::windowLabel), WindowStateStore::capture(window_));
}

void Application::show() {
    restoreWindow();
    window_.loadEntryPage(seasonQuery(options_.season));
    window_.show();
}

void Application::raiseWindow() {
    window_.setWindowState((window_.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_.show();
    window_.raise();
    window_.activateWindow();
}

} // namespace vorpin
