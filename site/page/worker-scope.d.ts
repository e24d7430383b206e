// What the page's scripts use that TypeScript's DOM library does not
// declare, for the typecheck (site/jsconfig.json): importScripts, which a
// Worker has (core/worker.js's runScript runs in one).
declare function importScripts(...urls: string[]): void;
