#include "settings/SystemNotifier.h"

#import <Foundation/Foundation.h>
#import <UserNotifications/UserNotifications.h>

namespace vorpin::settings {

namespace {

// The user notification centre: permission is asked once per run; the request id
// "low-battery" makes each notification replace the previous one.
class MacNotifier final : public SystemNotifier {
public:
    void requestPermission() override {
        if (asked_)
            return;
        asked_ = true;
        [[UNUserNotificationCenter currentNotificationCenter]
            requestAuthorizationWithOptions:(UNAuthorizationOptionAlert | UNAuthorizationOptionSound)
                          completionHandler:^(BOOL, NSError*) {
                          }];
    }

    void showLowBattery(const QString& title, const QString& body) override {
        UNUserNotificationCenter* centre = [UNUserNotificationCenter currentNotificationCenter];
        NSString* nsTitle = title.toNSString();
        NSString* nsBody = body.toNSString();
        [centre getNotificationSettingsWithCompletionHandler:^(UNNotificationSettings* settings) {
          if (settings.authorizationStatus != UNAuthorizationStatusAuthorized)
              return;
          UNMutableNotificationContent* content = [[UNMutableNotificationContent alloc] init];
          content.title = nsTitle;
          content.body = nsBody;
          content.threadIdentifier = @"low-battery";
          UNNotificationRequest* request = [UNNotificationRequest requestWithIdentifier:@"low-battery"
                                                                                content:content
                                                                                trigger:nil];
          [centre addNotificationRequest:request withCompletionHandler:^(NSError*) {
          }];
        }];
    }

private:
    bool asked_ = false;
};

} // namespace

std::unique_ptr<SystemNotifier> makeSystemNotifier(const QString&, const QString&) {
    return std::make_unique<MacNotifier>();
}

} // namespace vorpin::settings
