// Reads environment files the way their own programs do and prints, per
// file, what they read: `node read_env.mjs <dotenv|angular|json> FILE...`.
// Each answer is {"pairs": [[key, value], ...]} in file order (a value is
// null when the program reads no plain value for the key), or {"error": text}.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

// The web UI's packages hold the readers.
const require = createRequire(fileURLToPath(new URL('../../ui/package.json', import.meta.url)));

function readDotenv(text) {
  const dotenv = require('dotenv');
  return { pairs: Object.entries(dotenv.parse(text)) };
}

function readJson(text) {
  const value = JSON.parse(text);
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return { error: 'not an object' };
  return {
    pairs: Object.entries(value).map(([key, member]) => [
      key,
      typeof member === 'string' ? member : typeof member === 'boolean' || typeof member === 'number' ? String(member) : null,
    ]),
  };
}

// The exported const `environment` as TypeScript parses the module: its
// object's members, a plain literal value per property (strings in ' or ",
// booleans, decimal numbers as written), null for every other member.
function readAngular(text, file) {
  const ts = require('typescript');
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, ts.ScriptKind.TS);
  if (source.parseDiagnostics.length > 0) {
    return { error: ts.flattenDiagnosticMessageText(source.parseDiagnostics[0].messageText, '\n') };
  }
  for (const statement of source.statements) {
    if (!ts.isVariableStatement(statement)) continue;
    if (!statement.modifiers?.some((m) => m.kind === ts.SyntaxKind.ExportKeyword)) continue;
    if (!(statement.declarationList.flags & ts.NodeFlags.Const)) continue;
    for (const declaration of statement.declarationList.declarations) {
      if (!ts.isIdentifier(declaration.name) || declaration.name.text !== 'environment') continue;
      let init = declaration.initializer;
      while (init && (ts.isParenthesizedExpression(init) || ts.isAsExpression(init) || ts.isSatisfiesExpression(init) || ts.isTypeAssertionExpression(init))) {
        init = init.expression;
      }
      if (!init || !ts.isObjectLiteralExpression(init)) return { error: 'No environment object' };
      return { pairs: init.properties.map((member) => memberPair(ts, member)) };
    }
  }
  return { error: 'No environment object' };
}

function memberPair(ts, member) {
  const name = member.name && (ts.isIdentifier(member.name) || ts.isStringLiteral(member.name) || ts.isNumericLiteral(member.name)) ? member.name.text : null;
  if (!ts.isPropertyAssignment(member)) return [name, null];
  const value = member.initializer;
  if (ts.isStringLiteral(value)) return [name, value.text];
  if (value.kind === ts.SyntaxKind.TrueKeyword) return [name, 'true'];
  if (value.kind === ts.SyntaxKind.FalseKeyword) return [name, 'false'];
  const number = ts.isPrefixUnaryExpression(value) && value.operator === ts.SyntaxKind.MinusToken ? value.operand : value;
  if (ts.isNumericLiteral(number) && /^\d+(\.\d+)?$/.test(number.getText())) return [name, value.getText()];
  return [name, null];
}

const [format, ...files] = process.argv.slice(2);
const readers = { dotenv: readDotenv, json: readJson, angular: readAngular };
const answers = files.map((file) => {
  const text = readFileSync(file, 'utf8');
  try {
    return readers[format](text, file);
  } catch (error) {
    return { error: String(error.message ?? error) };
  }
});
process.stdout.write(JSON.stringify(answers));
