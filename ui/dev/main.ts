// Dev entry: the fake host first, then the real page.
import "./fake-host";
import "../src/main";
