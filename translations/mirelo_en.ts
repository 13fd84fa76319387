<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>BrowseSession</name>
    <message>
        <source>第一页</source>
        <translation>This is the first page.</translation>
    </message>
    <message>
        <source>最后一页</source>
        <translation>This is the last page.</translation>
    </message>
</context>
<context>
    <name>SearchFilters</name>
    <message>
        <source>%1心</source>
        <translation>%1 heart</translation>
    </message>
    <message>
        <source>%1钻</source>
        <translation>%1 diamond</translation>
    </message>
    <message>
        <source>%1冠</source>
        <translation>%1 crown</translation>
    </message>
    <message>
        <source>%1金冠</source>
        <translation>%1 gold crown</translation>
    </message>
    <message>
        <source>价格不能为负数</source>
        <translation>A price cannot be negative</translation>
    </message>
    <message>
        <source>价格请填写数字（元，最多两位小数）</source>
        <translation>Enter the price as a number (yuan, at most two decimals)</translation>
    </message>
    <message>
        <source>佣金比率不能为负数</source>
        <translation>The commission rate cannot be negative</translation>
    </message>
    <message>
        <source>佣金比率请填写 0 到 %1 之间的数字（%）</source>
        <translation>Enter the commission rate as a number from 0 to %1 (%)</translation>
    </message>
    <message>
        <source>最高价不能低于 %1 元</source>
        <translation>The highest price cannot be below %1 yuan</translation>
    </message>
    <message>
        <source>最低价不能高于 %1 元</source>
        <translation>The lowest price cannot be above %1 yuan</translation>
    </message>
    <message>
        <source>最低价不能高于最高价</source>
        <translation>The lowest price cannot be above the highest</translation>
    </message>
    <message>
        <source>卖家信用请从 1heart 到 5goldencrown 中选择</source>
        <translation>Choose a seller credit from 1heart to 5goldencrown</translation>
    </message>
    <message>
        <source>佣金比率最高为 %1%</source>
        <translation>The commission rate is at most %1%</translation>
    </message>
    <message>
        <source>%1–%2 元</source>
        <translation>%1–%2 yuan</translation>
    </message>
    <message>
        <source>≥ %1 元</source>
        <translation>≥ %1 yuan</translation>
    </message>
    <message>
        <source>≤ %1 元</source>
        <translation>≤ %1 yuan</translation>
    </message>
    <message>
        <source>信用 ≥ %1</source>
        <translation>credit ≥ %1</translation>
    </message>
    <message>
        <source>佣金 ≥ %1%</source>
        <translation>commission ≥ %1%</translation>
    </message>
</context>
<context>
    <name>mirelo::BrowseController</name>
    <message>
        <source>无法连接网关 %1（%2）</source>
        <translation>Cannot reach the gateway %1 (%2)</translation>
    </message>
    <message>
        <source>网关出错（HTTP 状态 %1）</source>
        <translation>The gateway failed (HTTP status %1)</translation>
    </message>
    <message>
        <source>网关拒绝了请求：%1</source>
        <translation>The gateway refused the request: %1</translation>
    </message>
    <message>
        <source>没有找到相关商品</source>
        <translation>No matching goods found</translation>
    </message>
    <message>
        <source>正在加载……</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>收藏夹里还没有商品</source>
        <translation>No favourites yet</translation>
    </message>
    <message>
        <source>收藏商品成功！</source>
        <translation>The item was added to your favourites!</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>该商品已经收藏过了！</source>
        <translation>This item is already in your favourites!</translation>
    </message>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>无法读取 %1：%2</source>
        <translation>Cannot read %1: %2</translation>
    </message>
    <message>
        <source>%1 太大，不是收藏夹文件</source>
        <translation>%1 is too large to be a favourites file</translation>
    </message>
    <message>
        <source>%1 第 %2 行有误（%3），没有导入任何商品</source>
        <translation>%1, line %2 is wrong (%3); nothing was imported</translation>
    </message>
</context>
<context>
    <name>mirelo::ItemListModel</name>
    <message>
        <source>已下架</source>
        <translation>Gone</translation>
    </message>
    <message>
        <source>降价 ¥%1</source>
        <translation>¥%1 cheaper</translation>
    </message>
    <message>
        <source>历史最低</source>
        <translation>Lowest yet</translation>
    </message>
    <message>
        <source>收藏 ¥%1</source>
        <translation>Saved at ¥%1</translation>
    </message>
    <message>
        <source>%1 ¥%2</source>
        <translation>%1 ¥%2</translation>
    </message>
    <message>
        <source>最低 ¥%1（%2）</source>
        <translation>Lowest ¥%1 (%2)</translation>
    </message>
    <message>
        <source>最高 ¥%1（%2）</source>
        <translation>Highest ¥%1 (%2)</translation>
    </message>
</context>
<context>
    <name>mirelo::ItemListView</name>
    <message>
        <source>商品上点击右键可以查看更多信息</source>
        <translation>Right-click an item for more</translation>
    </message>
    <message>
        <source>重试（F5）</source>
        <translation>Retry (F5)</translation>
    </message>
</context>
<context>
    <name>mirelo::ItemRowDelegate</name>
    <message>
        <source>掌柜：</source>
        <translation>Seller: </translation>
    </message>
    <message>
        <source>淘宝价：</source>
        <translation>Price:</translation>
    </message>
    <message>
        <source>信  誉：</source>
        <translation>Credit:</translation>
    </message>
    <message>
        <source>30天销售记录：</source>
        <translation>30-day sales:</translation>
    </message>
</context>
<context>
    <name>mirelo::MainWindow</name>
    <message>
        <source>默认排序</source>
        <translation>Default order</translation>
    </message>
    <message>
        <source>价格从低到高</source>
        <translation>Lowest price</translation>
    </message>
    <message>
        <source>价格从高到低</source>
        <translation>Highest price</translation>
    </message>
    <message>
        <source>信用从高到低</source>
        <translation>Best credit</translation>
    </message>
    <message>
        <source>关键字：</source>
        <translation>Keyword:</translation>
    </message>
    <message>
        <source>排序切换：</source>
        <translation>Sort by:</translation>
    </message>
    <message>
        <source>信用升降排序</source>
        <translation>Sort by seller credit</translation>
    </message>
    <message>
        <source>价格升降排序</source>
        <translation>Sort by price</translation>
    </message>
    <message>
        <source>销量升降排序</source>
        <translation>Sort by sales</translation>
    </message>
    <message>
        <source>返现金额升降排序</source>
        <translation>Sort by cashback</translation>
    </message>
    <message>
        <source>上一页</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>系   统(&amp;F)</source>
        <translation>&amp;System</translation>
    </message>
    <message>
        <source>搜索商品</source>
        <translation>Search Goods</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Reload</translation>
    </message>
    <message>
        <source>收藏商品</source>
        <translation>Add to Favourites</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>设   置(&amp;S)</source>
        <translation>Se&amp;ttings</translation>
    </message>
    <message>
        <source>数据缓存</source>
        <translation>Keep Picture Cache</translation>
    </message>
    <message>
        <source>淘宝快捷通道(&amp;K)</source>
        <translation>&amp;Quick Links</translation>
    </message>
    <message>
        <source>精品女装</source>
        <translation>Women&apos;s Fashion</translation>
    </message>
    <message>
        <source>精品男装</source>
        <translation>Men&apos;s Fashion</translation>
    </message>
    <message>
        <source>皇冠店铺</source>
        <translation>Crown Shops</translation>
    </message>
    <message>
        <source>小游戏(&amp;T)</source>
        <translation>&amp;Games</translation>
    </message>
    <message>
        <source>3366小游戏</source>
        <translation>3366 Games</translation>
    </message>
    <message>
        <source>4399小游戏</source>
        <translation>4399 Games</translation>
    </message>
    <message>
        <source>7K7K小游戏</source>
        <translation>7K7K Games</translation>
    </message>
    <message>
        <source>帮   助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>关于软件</source>
        <translation>About Mirelo</translation>
    </message>
    <message>
        <source>在线帮助</source>
        <translation>Online Help</translation>
    </message>
    <message>
        <source>意见反馈</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>返现工具官方</source>
        <translation>Cashback Tool Website</translation>
    </message>
    <message>
        <source>相近商品</source>
        <translation>Similar Items</translation>
    </message>
    <message>
        <source>进入店铺</source>
        <translation>Visit Shop</translation>
    </message>
    <message>
        <source>显示界面</source>
        <translation>Show Window</translation>
    </message>
    <message>
        <source>小游戏</source>
        <translation>Games</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>精选商城</source>
        <translation>Featured mall</translation>
    </message>
    <message>
        <source>首页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>我的收藏</source>
        <translation>My Favourites</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>返回搜索结果</source>
        <translation>Back to results</translation>
    </message>
    <message>
        <source>收藏夹(&amp;C)</source>
        <translation>Fa&amp;vourites</translation>
    </message>
    <message>
        <source>刷新价格</source>
        <translation>Refresh Prices</translation>
    </message>
    <message>
        <source>导出收藏夹…</source>
        <translation>Export Favourites…</translation>
    </message>
    <message>
        <source>导入收藏夹…</source>
        <translation>Import Favourites…</translation>
    </message>
    <message>
        <source>清除价格记录</source>
        <translation>Forget Remembered Prices</translation>
    </message>
    <message>
        <source>部分商品的价格没有刷新：%1</source>
        <translation>Some prices were not refreshed: %1</translation>
    </message>
    <message>
        <source>价格记录无法使用（收藏夹不受影响），可在系统菜单中清除价格记录：%1</source>
        <translation>The price memory cannot be used (the favourites are not affected); forget the remembered prices in the system menu to start a new one: %1</translation>
    </message>
    <message>
        <source>正在刷新收藏商品的价格……</source>
        <translation>Refreshing the favourites' prices…</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>%1 件收藏的商品比收藏时便宜了：%2</source>
        <translation>%1 favourites are cheaper than when saved: %2</translation>
    </message>
    <message>
        <source>等</source>
        <translation> and more</translation>
    </message>
    <message>
        <source>收藏商品降价了</source>
        <translation>Favourites got cheaper</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>导出收藏夹</source>
        <translation>Export favourites</translation>
    </message>
    <message>
        <source>导入收藏夹</source>
        <translation>Import favourites</translation>
    </message>
    <message>
        <source>已导入 %1 件商品</source>
        <translation>%1 items imported</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>销量从高到低</source>
        <translation>Best selling</translation>
    </message>
    <message>
        <source>筛选</source>
        <translation>Filters</translation>
    </message>
    <message>
        <source>按价格、卖家信用和佣金比率筛选</source>
        <translation>Filter by price, seller credit and commission rate</translation>
    </message>
    <message>
        <source>清除筛选</source>
        <translation>Clear filters</translation>
    </message>
    <message>
        <source>筛选……</source>
        <translation>Filters…</translation>
    </message>
    <message>
        <source>清除搜索记录</source>
        <translation>Forget Searches</translation>
    </message>
    <message>
        <source>复制标题</source>
        <translation>Copy Title</translation>
    </message>
    <message>
        <source>复制链接</source>
        <translation>Copy Link</translation>
    </message>
    <message>
        <source>筛选：%1</source>
        <translation>Filters: %1</translation>
    </message>
    <message>
        <source>第 %1 页</source>
        <translation>Page %1</translation>
    </message>
    <message>
        <source>共找到 %1 件商品，第 %2/%3 页</source>
        <translation>%1 goods found, page %2 of %3</translation>
    </message>
    <message>
        <source>下一页</source>
        <comment>system menu</comment>
        <translation>Next Page</translation>
    </message>
    <message>
        <source>上一页</source>
        <comment>system menu</comment>
        <translation>Previous Page</translation>
    </message>
</context>
<context>
    <name>mirelo::SearchFilterPanel</name>
    <message>
        <source>不限</source>
        <translation>Any</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>清除筛选</source>
        <translation>Clear filters</translation>
    </message>
    <message>
        <source>价格（元）：</source>
        <translation>Price (yuan):</translation>
    </message>
    <message>
        <source>卖家信用至少：</source>
        <translation>Seller credit at least:</translation>
    </message>
    <message>
        <source>佣金比率至少（%）：</source>
        <translation>Commission rate at least (%):</translation>
    </message>
    <message>
        <source>最低价：%1</source>
        <translation>Lowest price: %1</translation>
    </message>
    <message>
        <source>最高价：%1</source>
        <translation>Highest price: %1</translation>
    </message>
</context>
</TS>
