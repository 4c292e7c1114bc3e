// Links meant for a new window (target "_blank", or Control/Shift held) open in the system's
// default handler; the window itself never leaves the embedded page.
(function () {
  "use strict";
  const schemes = ["http:", "https:", "mailto:", "tel:"];
  document.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest("a[href]") : null;
    if (!link) return;
    const wantsNewWindow = link.target === "_blank" || event.ctrlKey || event.shiftKey;
    if (!wantsNewWindow) return;
    let url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch (e) {
      return;
    }
    if (schemes.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    window.vorpinHost.invoke("app_open_url", { url: url.href }).catch(function (e) {
      console.error(e);
    });
  });
})();
