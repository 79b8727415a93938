// The application build, followed by two fixes of the page that the stock
// builder cannot make:
//  - the global style sheet is linked for print media (so it never blocks the
//    first frame) and switched to all media by the page's own inline script,
//    with a plain link inside <noscript>; the stock form of that trick uses an
//    inline event handler, which the content security policy refuses;
//  - the font addresses in the page's inline style block name the files as
//    they are in the package ("media/inter-latin-400-normal.woff2"); they are
//    rewritten to the hashed names the build gave those files;
//  - the Devicons font addresses get the version query of the package's own
//    style sheet, which the bundler cannot resolve in the source.
// The page must keep exactly its two inline scripts: the desktop build hashes
// them into the policy and refuses any other.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { createBuilder } = require('@angular-devkit/architect');
const { buildApplication } = require('@angular/build');

const STYLE_SHEET_ID = 'quelto-styles';

function browserFolder(options, workspaceRoot) {
  const output = options.outputPath;
  if (typeof output === 'string') return path.resolve(workspaceRoot, output, 'browser');
  return path.resolve(workspaceRoot, output.base, output.browser ?? 'browser');
}

/** Turns the builder's blocking stylesheet link into the print-media form. */
function deferStyleSheet(html) {
  const links = [...html.matchAll(/<link rel="stylesheet" href="([^"]+\.css)"[^>]*>/g)];
  if (links.length !== 1) {
    throw new Error(`expected one stylesheet link in the page, found ${links.length}`);
  }
  const [tag, href] = links[0];
  const deferred =
    `<link rel="stylesheet" href="${href}" media="print" id="${STYLE_SHEET_ID}">` +
    `<noscript><link rel="stylesheet" href="${href}"></noscript>`;
  return html.replace(tag, deferred);
}

/** Maps "media/NAME.EXT" to the emitted "media/NAME-HASH.EXT". */
function hashFontAddresses(html, browser) {
  const mediaDir = path.join(browser, 'media');
  const emitted = fs.existsSync(mediaDir) ? fs.readdirSync(mediaDir) : [];
  return html.replace(/url\((["']?)media\/([\w.-]+?)\.(woff2?|ttf)\1\)/g, (match, quote, stem, ext) => {
    if (new RegExp(`-[A-Z0-9]{8}\\.${ext}$`).test(`${stem}.${ext}`) && emitted.includes(`${stem}.${ext}`)) {
      return match;
    }
    const hashed = emitted.find((name) => name.startsWith(`${stem}-`) && name.endsWith(`.${ext}`) &&
      name.length === stem.length + 1 + 8 + 1 + ext.length);
    if (!hashed) throw new Error(`the page names media/${stem}.${ext}, which the build did not emit`);
    return `url(${quote}media/${hashed}${quote})`;
  });
}

/** The "?xxxx" cache query that the devicons package puts on its font addresses. */
function deviconsQuery() {
  const css = fs.readFileSync(path.join(__dirname, '../node_modules/devicons/dist/devicons.css'), 'utf8');
  const match = /devicons\.woff2(\?[\w]+)/.exec(css);
  if (!match) throw new Error('the devicons style sheet names no version query');
  return match[1];
}

function addDeviconsQuery(browser) {
  const query = deviconsQuery();
  for (const name of fs.readdirSync(browser).filter((n) => /^styles-.*\.css$/.test(n))) {
    const file = path.join(browser, name);
    const css = fs.readFileSync(file, 'utf8');
    fs.writeFileSync(file, css.replace(/(media\/devicons-[A-Z0-9]{8}\.(?:woff2|ttf))(["']?\))/g, `$1${query}$2`));
  }
}

function fixPage(browser) {
  addDeviconsQuery(browser);
  const indexPath = path.join(browser, 'index.html');
  const html = fs.readFileSync(indexPath, 'utf8');
  const fixed = hashFontAddresses(deferStyleSheet(html), browser);
  fs.writeFileSync(indexPath, fixed);
}

async function* build(options, context) {
  for await (const result of buildApplication(options, context)) {
    if (result.success) {
      try {
        fixPage(browserFolder(options, context.workspaceRoot));
      } catch (error) {
        context.logger.error(`Cannot finish the page: ${error.message}`);
        yield { ...result, success: false };
        continue;
      }
    }
    yield result;
  }
}

module.exports = createBuilder(build);
module.exports.deferStyleSheet = deferStyleSheet;
module.exports.hashFontAddresses = hashFontAddresses;
