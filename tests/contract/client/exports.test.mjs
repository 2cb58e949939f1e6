// The client module as it runs against its declarations: what it exports is what the .d.ts
// declares (and of the declared kind), and watchPlayback takes exactly the declared options.
import assert from "node:assert/strict";
import { test } from "node:test";
import ts from "typescript";

const declarations = new URL("../../../client/hummingtide-helper.d.ts", import.meta.url).pathname;
const client = await import("../../../client/hummingtide-helper.js");

const program = ts.createProgram([declarations], { strict: true, noEmit: true, types: [] });
const checker = program.getTypeChecker();
const exported = checker.getExportsOfModule(
    checker.getSymbolAtLocation(program.getSourceFile(declarations)));
const declaredType = (symbol) => checker.getTypeOfSymbolAtLocation(symbol, symbol.declarations[0]);

test("the module exports every value the declarations name, and nothing else", () => {
    const values = exported.filter((symbol) => symbol.flags & ts.SymbolFlags.Value);
    assert.deepEqual(Object.keys(client).sort(), values.map((symbol) => symbol.name).sort());
    for (const symbol of values) {
        const value = client[symbol.name];
        if (symbol.flags & ts.SymbolFlags.Function) {
            assert.equal(typeof value, "function", symbol.name);
        } else {
            // A constant declared with its literal type: the same literal.
            assert.equal(checker.typeToString(declaredType(symbol)), JSON.stringify(value), symbol.name);
        }
    }
});

test("watchPlayback takes each declared option and refuses any other", async () => {
    const options = exported.find((symbol) => symbol.name === "WatchOptions");
    const members = checker.getPropertiesOfType(checker.getDeclaredTypeOfSymbol(options));
    assert.ok(members.length > 0);
    const sample = { string: "http://127.0.0.1:8375", number: 1000, boolean: false };
    // Not started (no listener): nothing is asked, whatever the option.
    const realFetch = globalThis.fetch;
    let asked = 0;
    globalThis.fetch = () => { asked += 1; return new Promise(() => {}); };
    for (const member of members) {
        const type = checker.typeToString(checker.getNonNullableType(declaredType(member)));
        assert.ok(type in sample, `${member.name}: ${type}`);
        // Stopped at once: the watcher has not asked anything yet, and never will.
        client.watchPlayback(() => {}, { [member.name]: sample[type] }).stop();
    }
    for (const member of members) {
        const type = checker.typeToString(checker.getNonNullableType(declaredType(member)));
        client.watchPlayback({ [member.name]: sample[type] }).stop();
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
    globalThis.fetch = realFetch;
    assert.equal(asked, 0, "a stopped watcher asked the helper");
    assert.throws(() => client.watchPlayback(() => {}, { pollEveryMs: 5 }), TypeError);
    assert.throws(() => client.watchPlayback({ pollEveryMs: 5 }), TypeError);
    assert.throws(() => client.watchPlayback(42), TypeError);
    assert.throws(() => client.watchPlayback({}, {}), TypeError);
});
